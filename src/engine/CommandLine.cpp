/*
 * Turns the argument list into one CommandLine value and holds the usage text. parse hands the
 * list to parseActions, which walks it once, collecting flags and option values, and afterwards
 * picks a single action from the flags or returns a refusal with its reason. Because the choice
 * waits until the walk is over, the order of valid options does not matter. The database and
 * workstation names travel through out-parameters and are put on whatever line comes back, a
 * refusal included.
 */
#include "engine/CommandLine.h"

namespace {

// Fields not set here keep the defaults of the struct, so a caller fills in only what its action
// needs.
CommandLine decided(CommandLine::Action action, bool quitAfterStart = false) {
    CommandLine line;
    line.action = action;
    line.quitAfterStart = quitAfterStart;
    return line;
}

// The action and the reason are set together, so a refusal built here carries its text in problem.
CommandLine refused(const QString& problem) {
    CommandLine line = decided(CommandLine::Action::Refused);
    line.problem = problem;
    return line;
}

// The options of --report, each followed by its value.
QString* reportOption(CommandLine::ReportOptions& r, const QString& a) {
    // The pointers lead into the caller's r, so a value written through the returned one lands
    // directly in the options being collected; r must outlive it.
    const std::pair<const char*, QString*> options[] = {
        {"--report", &r.report}, {"--from", &r.from},     {"--to", &r.to},
        {"--state", &r.state},   {"--phone", &r.phone},   {"--name", &r.name},
        {"--text", &r.text},     {"--format", &r.format}, {"--output", &r.output}};
    for (const auto& [name, field] : options)
        if (a == QLatin1String(name)) return field;
    // Null tells the caller that the argument is no report option, which lets its chain of tests
    // go on to the unknown-option refusal.
    return nullptr;
}

// The action and its own options.
CommandLine parseActions(const QStringList& args, QString* databaseOut, QString* workstationOut) {
    using Action = CommandLine::Action;
    using ReportOptions = CommandLine::ReportOptions;
    // Values are kept as typed, and a repeated option overwrites the earlier one.
    ReportOptions reportOptions;
    // Set by any of the report options, not just --report, so that --from given alone is noticed
    // and refused below instead of starting the gateway.
    bool reportAsked = false;
    // settings stands for --list, --get and --set alike, which is why these three may be mixed and
    // repeated in one command.
    bool help = false, version = false, settings = false, addUser = false, quit = false,
         set = false, headless = false, remote = false;
    // An index rather than a range loop, because an option with a value also consumes the argument
    // after it. A refusal inside the loop returns at once, so --help followed by an unknown option
    // is refused, not answered with the help.
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            help = true;
        } else if (a == QLatin1String("--version")) {
            version = true;
        } else if (a == QLatin1String("--list")) {
            settings = true;
        } else if (a == QLatin1String("--get") || a == QLatin1String("--set")) {
            settings = true;
            set = set || a == QLatin1String("--set");
            if (i + 1 >= args.size()) return refused(QStringLiteral("%1 needs an argument").arg(a));
            // Stepping over it keeps the key from being read as an option: in --get Buffer, the
            // word Buffer would otherwise be refused as unknown.
            ++i;  // the key, or KEY=VALUE; the settings command reads it
        } else if (a == QLatin1String("--add-user")) {
            addUser = true;
        } else if (a == QLatin1String("--remote")) {
            remote = true;
        } else if (a == QLatin1String("--quit-after-start")) {
            quit = true;
        } else if (a == QLatin1String("--headless")) {
            headless = true;
        } else if (a == QLatin1String("--database")) {
            // Only a missing argument is refused here; the URI itself is not examined.
            if (i + 1 >= args.size()) return refused(QStringLiteral("%1 needs an argument").arg(a));
            *databaseOut = args[++i];
        } else if (a == QLatin1String("--workstation")) {
            // A name of blanks alone is refused as well, but an accepted name is stored untrimmed.
            if (i + 1 >= args.size() || args[i + 1].trimmed().isEmpty())
                return refused(QStringLiteral("%1 needs a name").arg(a));
            *workstationOut = args[++i];
        } else if (QString* field = reportOption(reportOptions, a)) {
            // The next argument is taken as the value whatever it looks like, even when it begins
            // with dashes.
            if (i + 1 >= args.size()) return refused(QStringLiteral("%1 needs an argument").arg(a));
            *field = args[++i];
            reportAsked = true;
        } else {
            return refused(QStringLiteral("unknown option \"%1\"").arg(a));
        }
    }
    // Tested before the check for conflicting actions, so --help --list --add-user still shows the
    // help; help also wins over --version.
    if (help) return decided(Action::Help);
    if (version) return decided(Action::Version);
    // Each of these is a different run of the program; together they would
    // leave it unclear what was done.
    if (int(settings) + int(addUser) + int(quit || headless) + int(reportAsked) > 1)
        return refused(
            QStringLiteral("--add-user, --headless or --quit-after-start, --report, and the "
                           "settings commands (--list, --get, --set) are used one at a time"));
    if (reportAsked) {
        // Reached with --from or --output but no --report, or with an empty report number.
        if (reportOptions.report.isEmpty())
            return refused(QStringLiteral("the report options go with --report 1|2|3"));
        CommandLine line = decided(Action::Report);
        line.report = reportOptions;
        return line;
    }
    // --remote alone or with --list ends here, since it only qualifies the new user.
    if (remote && !addUser) return refused(QStringLiteral("--remote goes with --add-user"));
    if (settings || addUser) {
        // At most one of the two flags is set by now, as the count above refused both together.
        CommandLine line = decided(settings ? Action::Settings : Action::AddUser);
        // One --set is enough: --get A --set B=1 counts as writing.
        line.writes = addUser || set;
        line.remoteUser = remote;
        return line;
    }
    // An empty argument list arrives here with both flags false and gives a plain start with the
    // window.
    CommandLine line = decided(Action::Start, quit);
    line.headless = headless;
    return line;
}

}  // namespace

// --database and --workstation go with every action, so they are read apart.
CommandLine CommandLine::parse(const QStringList& args) {
    // Locals receive the names because parseActions builds its result afresh at each return; they
    // are copied in once, whichever return was taken.
    QString database, workstation;
    CommandLine line = parseActions(args, &database, &workstation);
    line.database = database;
    line.workstation = workstation;
    return line;
}

// Written by hand and not derived from the parser, so an option added to parseActions or
// reportOption has to be added here too. The text ends with its own line break.
QString usageText() {
    return QStringLiteral(
        "Usage: velmora [--database URI [--workstation NAME]] [--headless] [--quit-after-start]\n"
        "       velmora --list | --get KEY | --set KEY=VALUE ...\n"
        "       velmora --add-user [--remote]\n"
        "       velmora --report 1|2|3 --from \"yyyy-MM-dd hh:mm:ss\" --to \"yyyy-MM-dd "
        "hh:mm:ss\"\n"
        "               [--state N] [--phone TEXT] [--name TEXT] [--text TEXT]\n"
        "               --format pdf|csv|html --output FILE\n"
        "       velmora --help | --version\n"
        "\n"
        "Without options the program starts with its window. velmora --headless, or\n"
        "the program velmora-headless, runs the same gateway without a window and\n"
        "without a display, with its events on standard error (see the README on\n"
        "running it as a service): SIGTERM or SIGINT close it, SIGHUP makes it read\n"
        "its settings again.\n"
        "\n"
        "  -h, --help           show this help and exit\n"
        "  --version            show the version and exit\n"
        "  --list               print every setting with its value\n"
        "  --get KEY            print the value of a setting\n"
        "  --set KEY=VALUE      store a setting after checking the value and print it\n"
        "                       as stored; KEY=- reads a secret (the mail password)\n"
        "                       from standard input. --get and --set may be given\n"
        "                       several times; when one value is refused, none is\n"
        "                       stored\n"
        "  --add-user           create an Administrator; asks for the login name, the\n"
        "                       full name and the password; with --remote the user\n"
        "                       may also log in from a remote client\n"
        "  --report N           write report N (1 in time order, 2 by phone or address,\n"
        "                       3 by user) of the messages from --from to --to, live and\n"
        "                       archived, to --output as pdf, csv or html; --state keeps\n"
        "                       one state number (0-13), --phone, --name and --text keep\n"
        "                       the messages whose phone, name or text contain the text.\n"
        "                       Needs no display, but only velmora writes reports, not\n"
        "                       velmora-headless (which has no page layout). Exit status\n"
        "                       2 for a bad date or option or a file it cannot write\n"
        "  --quit-after-start   start, run the start-up step, print the time it took\n"
        "                       on standard error and quit\n"
        "  --database URI       keep the data in a PostgreSQL database,\n"
        "                       postgresql://user@host:port/name, instead of the\n"
        "                       SQLite files (the same as VELMORA_DATABASE); it goes\n"
        "                       with any of the above. The password is never part\n"
        "                       of it: the PostgreSQL client library reads it from\n"
        "                       ~/.pgpass, the file PGPASSFILE names, or PGPASSWORD\n"
        "  --workstation NAME   the name of this workstation in that database (the\n"
        "                       same as VELMORA_WORKSTATION; the host name when\n"
        "                       unset): one gateway runs per workstation name\n"
        "\n"
        "The data lives in the application folder: $VELMORA_HOME when it is set,\n"
        "else the folder of this program when it may write there, else (an\n"
        "installed program) $XDG_DATA_HOME/velmora or ~/.local/share/velmora.\n"
        "--list and --get refuse a folder without a database (exit status 2);\n"
        "--set, --add-user and the program create one. A running program reads\n"
        "its settings when it starts (the headless one also on SIGHUP). One\n"
        "gateway runs per application folder: a second one is refused with exit\n"
        "status 2.\n");
}
