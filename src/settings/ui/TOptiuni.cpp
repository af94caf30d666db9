/*
 * Builds the options window from the settings key table and moves values between its fields and
 * the engine. Each ordinary field is bound to a key, and show and valueOf translate between the
 * stored value and whatever widget holds it; the grid looks live in looks_ and the password in a
 * field of its own, so both are handled apart. Citeste fills the window from the engine's settings
 * and Salveaza sends everything back in one call, then reads it again. Captions are recorded while
 * building and get their text in applyLanguage, so the window has no wording until that has run.
 */
#include "settings/ui/TOptiuni.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "engine/Gateway.h"
#include "i18n/Translator.h"
#include "mail/MailPorts.h"
#include "modem/SerialDevices.h"
#include "settings/SettingKeys.h"
#include "settings/ui/TPortSettings.h"
#include "settings/ui/TRestartApp.h"
#include "widgets/GridLooks.h"

namespace {

// What was refused, setting by setting with the reason; hidden when nothing was.
void reportProblems(QLabel& shown, const Translator* texts,
                    const QList<Gateway::SettingProblem>& problems) {
    if (problems.isEmpty()) {
        shown.hide();
        return;
    }
    // A heading comes first, then one line per refused setting. The heading stays empty while no
    // language has been applied.
    QStringList lines{texts ? texts->GetTranslation(QStringLiteral("ID0707")) : QString()};
    for (const Gateway::SettingProblem& p : problems)
        lines << QStringLiteral("\"%1\": %2").arg(p.key, p.reason);
    shown.setText(lines.join(QLatin1Char('\n')));
    shown.show();
}

// The position in this list is the number stored under "Message CDS", 0 to 4, because the box
// shows and returns its index. Reordering the names would change what stored numbers mean.
const QString kCoding[] = {QStringLiteral("ASCII"), QStringLiteral("GSM"), QStringLiteral("HEX"),
                           QStringLiteral("UCS2"), QStringLiteral("FLASH")};

// Gives one spelling for a key of the grid looks, so "Color Font" and 2 become "COLOR FONT2". It
// serves as the index into looks_ and also as the name given to settings::find, which ignores
// case.
QString lookKey(const char* name, int style) {
    return (QLatin1String(name) + QString::number(style)).toUpper();
}

// Colours are kept as the grid keeps them: red in the low byte, blue in the high.
int colourNumber(const QColor& c) {
    // Pure green gives 255 << 8 = 65280 and pure blue gives 255 << 16 = 16711680, the same form as
    // the initial colours in the key table.
    return c.red() | (c.green() << 8) | (c.blue() << 16);
}

}  // namespace

// The order of the calls matters here: addPage comes before the fields of its page, since bind
// files a field under the newest page, and form_ is pointed at a layout before row adds to it.
// Values are not loaded yet; Citeste does that when the window opens.
TOptiuni::TOptiuni(Gateway& engine, QWidget* parent) : QDialog(parent), engine_(engine) {
    setObjectName(QStringLiteral("TOptiuni"));
    auto* layout = new QVBoxLayout(this);
    pages_ = new QTabWidget(this);
    pages_->setObjectName(QStringLiteral("PageControl1"));
    layout->addWidget(pages_, 1);

    // "Tip Font": the four styles of the grid's rows.
    QWidget* page = addPage("ID0141");
    auto* styles = new QVBoxLayout(page);
    styles->addWidget(looks(1, "ID0135", "ID0059"));
    styles->addWidget(looks(2, "ID0136", "ID0057"));
    styles->addWidget(looks(3, "ID0137", "ID0056"));
    styles->addWidget(looks(4, "ID0138", "ID0061"));
    auto* modes = new QHBoxLayout;
    modes->addWidget(check(QStringLiteral("Display colors"), "ID0140"));
    modes->addWidget(check(QStringLiteral("Display static"), "ID0415"));
    styles->addLayout(modes);
    styles->addStretch();

    // "Coloane": the grid's column widths and the start with the session.
    page = addPage("ID0142");
    form_ = new QFormLayout(page);
    const char* columnIds[] = {"ID0043", "ID0044", "ID0045", "ID0046", "ID0047",
                               "ID0048", "ID0049", "ID0051", "ID0052"};
    for (int n = 1; n <= 9; ++n) row(columnIds[n - 1], spin(QStringLiteral("Column%1").arg(n)));
    row(nullptr, check(QStringLiteral("Automatic"), "ID0408"));
    row("ID0172", spin(QStringLiteral("Delay")));
    // The restart plan keeps its own window; it stores its keys itself.
    restartWindow_ = new TRestartApp(engine_.params(), engine_.settings(), this);
    // One dialog serves the three serial lines, with portKey_ telling which of them it was opened
    // for.
    portSettings_ = new TPortSettings(this);
    connect(portSettings_, &QDialog::accepted, this, &TOptiuni::storePortSettings);
    auto* restartPlan = new QPushButton;
    restartPlan->setObjectName(QStringLiteral("RestartApp"));
    caption(restartPlan, "ID0419");
    row(nullptr, restartPlan);
    connect(restartPlan, &QPushButton::clicked, restartWindow_, &TRestartApp::open);

    // "Setări SMS": the channels messages arrive by.
    page = addPage("ID0143");
    auto* scroll = new QScrollArea(page);
    scroll->setWidgetResizable(true);
    (new QVBoxLayout(page))->addWidget(scroll);
    auto* channels = new QWidget;
    scroll->setWidget(channels);
    auto* channelsLayout = new QVBoxLayout(channels);
    // Starts a new box headed by its check box and leaves form_ pointing at it, so the rows that
    // follow land in that box until the next call.
    const auto group = [&](const QString& key, const char* captionId) {
        auto* box = new QGroupBox(channels);
        channelsLayout->addWidget(box);
        form_ = new QFormLayout(box);
        row(nullptr, check(key, captionId));
        return box;
    };
    group(QStringLiteral("MessageMail"), "ID0146");
    row("ID0152", line(QStringLiteral("MessageMail1")));
    // Made by hand and not through bind, which keeps it out of keyOf_: the loops that show, reset
    // or collect bound values pass it by, and its text reaches the engine as a separate argument
    // in Salveaza.
    password_ = new QLineEdit;
    password_->setObjectName(QStringLiteral("MessageMail2"));
    password_->setEchoMode(QLineEdit::Password);
    // bind would have recorded the page by itself. Here the index is written out, counted from 0,
    // and has to follow this page if the pages are reordered, or Initializeaza would clear the
    // field from the wrong one.
    pageOf_.insert(password_, 2);
    row("ID0153", password_);
    row("ID0154", line(QStringLiteral("MessageMail3")));
    row("ID0156", line(QStringLiteral("MessageMail5")));
    row("ID0155", line(QStringLiteral("MessageMail4")));
    row("ID0156", line(QStringLiteral("MessageMail6")));
    row("ID0404", line(QStringLiteral("MessageMail8")));
    row("ID0405", line(QStringLiteral("MessageMail9")));
    row(nullptr, check(QStringLiteral("MessageMail10"), "ID0406"));
    row(nullptr, check(QStringLiteral("MessageMail11"), "ID0407"));
    row(nullptr, check(QStringLiteral("MessageMail12"), "ID0412"));
    row(nullptr, check(QStringLiteral("MessageMail13"), "ID0413"));
    row("ID0178", spin(QStringLiteral("Check Mail")));
    group(QStringLiteral("MessageSocket"), "ID0147");
    row("ID0157", line(QStringLiteral("MessageSocket1")));
    row("ID0158", line(QStringLiteral("MessageSocket3")));
    row(nullptr, check(QStringLiteral("MessageUsers"), "ID0149"));
    row("ID0160", line(QStringLiteral("MessageSocket2")));
    group(QStringLiteral("MessageSerial"), "ID0148");
    // device also creates the advice label that the next row looks up, so the two rows cannot
    // change places.
    row("ID0708", device(QStringLiteral("Device Serial")));
    row(nullptr, advice_.value(QStringLiteral("Device Serial")));
    row("ID0159", lineSettings(QStringLiteral("Settings Serial")));
    group(QStringLiteral("MessageFile"), "ID0150");
    row("ID0161", folder(QStringLiteral("MessageFile1"), "ID0183"));
    row("ID0163", folder(QStringLiteral("MessageFile2"), "ID0181"));
    row(nullptr, check(QStringLiteral("MessageFile4"), "ID0164"));
    row("ID0162", folder(QStringLiteral("MessageFile3"), "ID0182"));
    channelsLayout->addWidget(check(QStringLiteral("Close GSM line"), "ID0151"));

    // "Setări diverse": modems, sending, numbers and lengths.
    page = addPage("ID0144");
    scroll = new QScrollArea(page);
    scroll->setWidgetResizable(true);
    (new QVBoxLayout(page))->addWidget(scroll);
    auto* various = new QWidget;
    scroll->setWidget(various);
    form_ = new QFormLayout(various);
    for (const auto& [key, id] : {std::pair{"Open in TrayIcons", "ID0165"},
                                  {"Close with password", "ID0166"},
                                  {"Delivery confirmation", "ID0169"},
                                  {"Import Export", "ID0170"},
                                  {"Authentification", "ID0167"},
                                  {"Send user name", "ID0168"}})
        row(nullptr, check(QLatin1String(key), id));
    for (const int n : {1, 2}) {
        row(nullptr, check(QStringLiteral("Modem GSM%1").arg(n), n == 1 ? "ID0179" : "ID0180"));
        row("ID0708", device(QStringLiteral("Device GSM%1").arg(n)));
        row(nullptr, advice_.value(QStringLiteral("Device GSM%1").arg(n)));
        row("ID0159", lineSettings(QStringLiteral("Settings GSM%1").arg(n)));
    }
    row(nullptr, check(QStringLiteral("Read SMS"), "ID0177"));
    row("ID0172", spin(QStringLiteral("Check SMS")));
    row(nullptr, check(QStringLiteral("Hide texts in modem conversation"), "ID0829"));
    row(nullptr, check(QStringLiteral("Send all messages"), "ID0171"));
    row(nullptr, line(QStringLiteral("Send to number")));
    row("ID0172", spin(QStringLiteral("Send message after")));
    row("ID0175", line(QStringLiteral("MessageMail7")));
    row("ID0173", spin(QStringLiteral("Buffer")));
    auto* coding = new QComboBox;
    for (const QString& c : kCoding) coding->addItem(c);
    // The box is not editable, so show and valueOf treat it as an index and not as text.
    bind(QStringLiteral("Message CDS"), coding);
    row("ID0174", coding);
    row("ID0176", line(QStringLiteral("Country code")));
    row(nullptr, check(QStringLiteral("Length SMS"), "ID0236"));
    row(nullptr, line(QStringLiteral("Length SMS1")));
    row(nullptr, line(QStringLiteral("Length SMS2")));

    problems_ = new QLabel(this);
    problems_->setObjectName(QStringLiteral("Problems"));
    problems_->setWordWrap(true);
    problems_->setStyleSheet(QStringLiteral("color: #b00000"));
    problems_->hide();
    layout->addWidget(problems_);
    auto* buttons = new QHBoxLayout;
    reset_ = new QPushButton(this);
    save_ = new QPushButton(this);
    cancel_ = new QPushButton(this);
    reset_->setObjectName(QStringLiteral("Initializeaza"));
    save_->setObjectName(QStringLiteral("Salveaza"));
    cancel_->setObjectName(QStringLiteral("Renunta"));
    caption(reset_, "ID0145");
    caption(save_, "ID0077");
    caption(cancel_, "ID0078");
    buttons->addWidget(reset_);
    buttons->addStretch();
    buttons->addWidget(save_);
    buttons->addWidget(cancel_);
    layout->addLayout(buttons);
    save_->setDefault(true);
    connect(reset_, &QPushButton::clicked, this, &TOptiuni::Initializeaza);
    connect(save_, &QPushButton::clicked, this, &TOptiuni::Salveaza);
    connect(cancel_, &QPushButton::clicked, this, &TOptiuni::Renunta);

    // toggled is also emitted when show changes a box, so dependent fields follow loaded and reset
    // values as well as clicks. Every key listed here must be bound to a check box, because the
    // cast gives null for another widget.
    for (const char* key :
         {"MessageMail", "MessageSocket", "MessageUsers", "MessageSerial", "MessageFile",
          "Send all messages", "Read SMS", "Modem GSM1", "Modem GSM2", "Length SMS"})
        connect(qobject_cast<QCheckBox*>(control(QLatin1String(key))), &QCheckBox::toggled, this,
                &TOptiuni::updateDependents);
    // Switching TLS or IMAP means other ports; the usual ones are put in both fields.
    for (const char* key : {"MessageMail10", "MessageMail11"})
        connect(qobject_cast<QCheckBox*>(control(QLatin1String(key))), &QCheckBox::clicked, this,
                &TOptiuni::usualMailPorts);
    resize(760, 640);
}

// The caption id is kept as the page's object name, and applyLanguage reads it back from there to
// name the tab.
QWidget* TOptiuni::addPage(const char* captionId) {
    auto* page = new QWidget;
    page->setObjectName(QLatin1String(captionId));
    pages_->addTab(page, QString());
    return page;
}

// Without a label the field takes the whole width of the row. With one, the field becomes the
// label's buddy, which is also how applyLanguage knows that the text should end in a colon.
void TOptiuni::row(const char* labelId, QWidget* field) {
    if (!labelId) return form_->addRow(field);
    auto* label = new QLabel;
    caption(label, labelId);
    label->setBuddy(field);
    form_->addRow(label, field);
}

// Ties a widget to a setting in both directions: bound_ finds the widget by the upper-case key,
// keyOf_ gives the key as spelled here. A widget that is not bound is neither loaded by Citeste
// nor collected by Salveaza through these maps.
void TOptiuni::bind(const QString& key, QWidget* w, const char* captionId) {
    Q_ASSERT(settings::find(key));
    w->setObjectName(key);
    bound_.insert(key.toUpper(), w);
    keyOf_.insert(w, key);
    pageOf_.insert(w, pages_->count() - 1);
    if (captionId) caption(w, captionId);
}

QCheckBox* TOptiuni::check(const QString& key, const char* captionId) {
    auto* box = new QCheckBox;
    bind(key, box, captionId);
    return box;
}

// The key must be in the table and have a range there; with both bounds at 0 the box could hold
// nothing but 0.
QWidget* TOptiuni::spin(const QString& key) {
    const settings::Key* k = settings::find(key);
    auto* box = new QSpinBox;
    // Stepped values are multiples of the step: the ends are brought onto it,
    // so that the arrows never reach a value that would be refused.
    const int step = std::max(k->step, 1);
    // The lower end is rounded up and the upper one down. "Delay" with 1 to 300 in steps of 5
    // becomes (1 + 4) / 5 * 5 = 5 to 300, and "Check SMS" with 10 to 999 becomes 10 to 995. A step
    // of 1 leaves the bounds as they are.
    box->setRange((k->minimum + step - 1) / step * step, k->maximum / step * step);
    box->setSingleStep(step);
    bind(key, box);
    return box;
}

QLineEdit* TOptiuni::line(const QString& key) {
    auto* edit = new QLineEdit;
    bind(key, edit);
    return edit;
}

// The line's settings string, with a button that edits it as choices. What
// the dialog accepts is stored and applied at once: the line reopens with it.
QWidget* TOptiuni::lineSettings(const QString& key) {
    auto* box = new QWidget;
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    QLineEdit* edit = line(key);
    layout->addWidget(edit);
    auto* pick = new QPushButton;
    pick->setObjectName(key + QStringLiteral(" pick"));  // enabled with its line
    caption(pick, "ID0715");
    layout->addWidget(pick);
    // The key is noted before the dialog opens because open returns at once; storePortSettings
    // runs later, on acceptance, and has just portKey_ to go by.
    connect(pick, &QPushButton::clicked, this, [this, key, edit] {
        portKey_ = key;
        portSettings_->setParams(PortParams::fromString(edit->text()));
        portSettings_->open();
    });
    return box;
}

// Sends this one setting to the engine without waiting for Salveaza, with an empty password as if
// that field had not been filled in. Other edits in the window stay as they are, and a refusal
// appears in the problems label.
void TOptiuni::storePortSettings() {
    const QString value = portSettings_->params().toString();
    show(portKey_, value);
    reportProblems(*problems_, texts_, engine_.saveSettings({{portKey_, value}}, {}));
}

// The box can be edited so that a pattern or a device that is not plugged in may be typed.
// NoInsert keeps typed text out of the list, which fillDevices rebuilds from the devices present.
QComboBox* TOptiuni::device(const QString& key) {
    auto* box = new QComboBox;
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    bind(key, box);
    auto* advice = new QLabel(this);
    advice->setObjectName(key + QStringLiteral(" advice"));
    advice->setWordWrap(true);
    advice->setStyleSheet(QStringLiteral("color: #b00000"));
    advice->setTextInteractionFlags(Qt::TextSelectableByMouse);
    advice->hide();
    advice_.insert(key, advice);
    // The list shows the plain name beside each stable one; the field keeps the path.
    connect(box, &QComboBox::activated, this,
            [box](int i) { box->setEditText(box->itemData(i).toString()); });
    // Fires for typing, for a choice from the list and for text put in by show, so the advice
    // follows the field however it changes.
    connect(box, &QComboBox::editTextChanged, this, [this, key] { adviseOnDevice(key); });
    return box;
}

QWidget* TOptiuni::folder(const QString& key, const char* promptId) {
    auto* field = new QWidget;
    auto* layout = new QHBoxLayout(field);
    layout->setContentsMargins(0, 0, 0, 0);
    QLineEdit* edit = line(key);
    layout->addWidget(edit, 1);
    auto* pick = new QPushButton(QStringLiteral("..."), field);
    pick->setObjectName(key + QStringLiteral(" pick"));
    layout->addWidget(pick);
    connect(pick, &QPushButton::clicked, this, [this, edit, promptId] {
        // The dialog starts in the folder already entered if that exists, otherwise wherever the
        // dialog chooses.
        const QString start = QFileInfo(edit->text()).isDir() ? edit->text() : QString();
        const QString chosen = QFileDialog::getExistingDirectory(
            this, texts_ ? texts_->GetTranslation(QLatin1String(promptId)) : QString(), start);
        // A cancelled dialog returns an empty string and leaves the field alone. A chosen folder
        // gets a closing slash, so "/srv/in" is entered as "/srv/in/".
        if (!chosen.isEmpty())
            edit->setText(chosen.endsWith(QLatin1Char('/')) ? chosen : chosen + QLatin1Char('/'));
    });
    // Brings the button in line with its field on each change of text; updateDependents sets the
    // two together through the " pick" name.
    connect(edit, &QLineEdit::textChanged, pick,
            [pick, edit] { pick->setEnabled(edit->isEnabled()); });
    return field;
}

// The buttons change looks_ and the sample, not the settings, so a new look takes effect for the
// grid no sooner than Salveaza sends it.
QWidget* TOptiuni::looks(int style, const char* fontId, const char* sampleId) {
    auto* box = new QWidget;
    auto* layout = new QHBoxLayout(box);
    auto* font = new QPushButton(box);
    font->setObjectName(QStringLiteral("Font%1").arg(style));
    caption(font, fontId);
    auto* background = new QPushButton(box);
    background->setObjectName(QStringLiteral("Background%1").arg(style));
    caption(background, "ID0139");
    auto* sample = new QLabel(box);
    sample->setObjectName(QStringLiteral("Sample%1").arg(style));
    // Without this the label would not paint the background colour that refreshSample puts in its
    // palette.
    sample->setAutoFillBackground(true);
    sample->setMinimumWidth(220);
    caption(sample, sampleId);
    samples_.insert(style, sample);
    // The same widths on every line, so that the previews line up.
    font->setMinimumWidth(260);
    background->setMinimumWidth(160);
    layout->addWidget(font);
    layout->addWidget(background);
    layout->addWidget(sample, 1);
    connect(font, &QPushButton::clicked, this, [this, style] {
        bool ok = false;
        // The dialog starts from the sample's font, which refreshSample keeps equal to the style
        // being edited. A cancelled dialog leaves ok false and the style unchanged.
        const QFont chosen = QFontDialog::getFont(&ok, samples_.value(style)->font(), this);
        if (ok) setStyleFont(style, chosen);
    });
    connect(background, &QPushButton::clicked, this, [this, style] {
        const QColor chosen = QColorDialog::getColor(
            GridLooks::fromWindowsColor(looks_.value(lookKey("Color Background", style)).toInt()),
            this);
        if (chosen.isValid()) setStyleBackground(style, chosen);
    });
    return box;
}

// Takes over the family, size, bold and italic of the chosen font. The text colour is a key of its
// own, "Color Font", and stays as it was.
void TOptiuni::setStyleFont(int style, const QFont& font) {
    looks_[lookKey("Name Font", style)] = font.family();
    looks_[lookKey("Size Font", style)] = font.pointSize();
    looks_[lookKey("Bold Font", style)] = font.bold();
    looks_[lookKey("Italic Font", style)] = font.italic();
    refreshSample(style);
}

void TOptiuni::setStyleBackground(int style, const QColor& colour) {
    looks_[lookKey("Color Background", style)] = colourNumber(colour);
    refreshSample(style);
}

// Draws the sample from looks_ alone, so whoever changes an entry there has to call this for the
// preview to agree.
void TOptiuni::refreshSample(int style) {
    QLabel* sample = samples_.value(style);
    QFont f(looks_.value(lookKey("Name Font", style)).toString());
    // A point size has to be above zero, and an entry that is absent or not a number reads as 0,
    // so the sample falls back to 1.
    f.setPointSize(qMax(1, looks_.value(lookKey("Size Font", style)).toInt()));
    f.setBold(looks_.value(lookKey("Bold Font", style)).toBool());
    f.setItalic(looks_.value(lookKey("Italic Font", style)).toBool());
    sample->setFont(f);
    QPalette p = sample->palette();
    p.setColor(QPalette::Window, GridLooks::fromWindowsColor(
                                     looks_.value(lookKey("Color Background", style)).toInt()));
    p.setColor(QPalette::WindowText,
               GridLooks::fromWindowsColor(looks_.value(lookKey("Color Font", style)).toInt()));
    sample->setPalette(p);
}

// May be called again for another language. The address of the translator is kept for later
// messages, prompts and device advice, so the translator has to outlive its use by this window.
void TOptiuni::applyLanguage(const Translator& t) {
    texts_ = &t;
    setWindowTitle(t.GetTranslation(QStringLiteral("ID0010")));
    for (const auto& [o, id] : captioned_) {
        const QString text = t.GetTranslation(QLatin1String(id));
        if (auto* b = qobject_cast<QAbstractButton*>(o))
            b->setText(text);
        else if (auto* l = qobject_cast<QLabel*>(o))
            // Labels of fields end in " :", as the column labels of the grid do.
            l->setText(l->buddy() && !text.endsWith(QLatin1Char(':')) ? text + QStringLiteral(" :")
                                                                      : text);
    }
    for (int i = 0; i < pages_->count(); ++i)
        pages_->setTabText(i, t.GetTranslation(pages_->widget(i)->objectName()));
    password_->setPlaceholderText(t.GetTranslation(QStringLiteral("ID0709")));
    // The advice is composed text and not a recorded caption, so it is worked out afresh in the
    // new language.
    for (const QString& key : advice_.keys()) adviseOnDevice(key);
    restartWindow_->applyLanguage(t);
    portSettings_->applyLanguage(t);
}

// Puts a value into whichever kind of widget the key is bound to; a key without a widget is
// ignored. A spin box pulls the number into its range, so a stored "Delay" of 1 appears as 5 and
// would be collected as 5.
void TOptiuni::show(const QString& key, const QVariant& value) {
    QWidget* w = bound_.value(key.toUpper());
    if (auto* b = qobject_cast<QCheckBox*>(w))
        b->setChecked(value.toBool());
    else if (auto* s = qobject_cast<QSpinBox*>(w))
        s->setValue(value.toInt());
    else if (auto* c = qobject_cast<QComboBox*>(w); c && !c->isEditable())
        c->setCurrentIndex(value.toInt());
    else if (c)
        c->setEditText(value.toString());
    else if (auto* e = qobject_cast<QLineEdit*>(w))
        e->setText(value.toString());
}

// The counterpart of show. Blanks around typed text are dropped here, so they do not reach the
// engine, and a key without a widget gives an invalid value.
QVariant TOptiuni::valueOf(const QString& key) const {
    QWidget* w = bound_.value(key.toUpper());
    if (auto* b = qobject_cast<QCheckBox*>(w)) return b->isChecked();
    if (auto* s = qobject_cast<QSpinBox*>(w)) return s->value();
    if (auto* c = qobject_cast<QComboBox*>(w))
        return c->isEditable() ? QVariant(c->currentText().trimmed()) : QVariant(c->currentIndex());
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text().trimmed();
    return {};
}

void TOptiuni::fillDevices(QComboBox* box) {
    // Clearing the box and adding items both change the text in the field, so it is kept here and
    // put back at the end.
    const QString typed = box->currentText();
    box->clear();
    for (const serial_devices::Device& d : serial_devices::list()) {
        // A path that is just "/dev/" and the plain name is listed alone. For any other path the
        // plain name follows in brackets, as in "/dev/serial/by-id/x   (ttyUSB0)".
        QString text = d.path == QStringLiteral("/dev/") + d.plain
                           ? d.path
                           : d.path + QStringLiteral("   (") + d.plain + QLatin1Char(')');
        if (texts_ && serial_devices::access(d.path) == serial_devices::Access::Denied)
            text += QLatin1Char(' ') + texts_->GetTranslation(QStringLiteral("ID0710"));
        // The bare path goes along as item data, because the visible text may carry a plain name
        // and a remark that do not belong in the setting.
        box->addItem(text, d.path);
    }
    box->setEditText(typed);
}

// A device the user may not open is said at once, with the remedy, rather
// than found out later as a line that stays silent.
void TOptiuni::adviseOnDevice(const QString& key) {
    QLabel* advice = advice_.value(key);
    const QString path = valueOf(key).toString();
    QString text;
    // A pattern with "%d" names no single device until the port number is put in, so there is
    // nothing to test, and an empty field is passed over too.
    if (texts_ && !path.isEmpty() && !path.contains(QLatin1String("%d"))) {
        // A name without a leading slash is taken as one in /dev, so "ttyUSB0" is tested as
        // "/dev/ttyUSB0".
        const QString whole =
            path.startsWith(QLatin1Char('/')) ? path : QStringLiteral("/dev/") + path;
        switch (serial_devices::access(whole)) {
            case serial_devices::Access::Usable:
                break;
            case serial_devices::Access::Missing:
                text = texts_->GetTranslation(QStringLiteral("ID0701"));
                break;
            case serial_devices::Access::Denied:
                text = texts_->GetTranslation(QStringLiteral("ID0702")) +
                       serial_devices::fixCommand(whole);
                break;
        }
    }
    advice->setText(text);
    advice->setVisible(!text.isEmpty());
}

// Discards whatever was edited and shows the engine's current settings. Besides opening the
// window, this follows both saving and cancelling.
void TOptiuni::Citeste() {
    const CurrentSettings& s = engine_.settings();
    for (auto it = keyOf_.cbegin(); it != keyOf_.cend(); ++it) {
        // The device list is rebuilt at each reading, so devices plugged in since then appear. It
        // comes before show, which replaces the old text that fillDevices restores.
        if (auto* c = qobject_cast<QComboBox*>(it.key()); c && c->isEditable()) fillDevices(c);
        show(it.value(), s.value(it.value()));
    }
    for (int style = 1; style <= 4; ++style) {
        for (const char* name : {"Name Font", "Size Font", "Color Font", "Bold Font", "Italic Font",
                                 "Color Background"})
            looks_[lookKey(name, style)] = s.value(lookKey(name, style));
        refreshSample(style);
    }
    // The stored secret never comes back to the screen: an empty field keeps it.
    password_->clear();
    // Called outright because a check box that already had the stored state emits no toggled
    // signal, which would leave the fields as first built.
    updateDependents();
    // Goes back to the first page, so a caller that wants to stay on the current one has to note
    // its index beforehand, as Salveaza does.
    pages_->setCurrentIndex(0);
}

void TOptiuni::open() {
    Citeste();
    problems_->hide();
    QDialog::open();
}

// Enables each field according to the check box it depends on. A disabled field keeps its value,
// and Salveaza still collects it, so switching a channel off does not lose its details.
void TOptiuni::updateDependents() {
    const auto on = [this](const char* key) { return valueOf(QLatin1String(key)).toBool(); };
    const auto enable = [this](std::initializer_list<const char*> keys, bool e) {
        for (const char* k : keys)
            if (QWidget* w = control(QLatin1String(k))) {
                w->setEnabled(e);
                // Folder and serial line fields have a companion button named after the key with "
                // pick" added, which has to be switched with them.
                if (QWidget* pick = findChild<QWidget*>(QLatin1String(k) + QStringLiteral(" pick")))
                    pick->setEnabled(e);
            }
    };
    const bool mail = on("MessageMail");
    enable({"MessageMail1", "MessageMail3", "MessageMail4", "MessageMail5", "MessageMail6",
            "MessageMail8", "MessageMail9", "MessageMail10", "MessageMail11", "MessageMail12",
            "MessageMail13", "Check Mail"},
           mail);
    // The password has no binding, so enable cannot find it by key.
    password_->setEnabled(mail);
    enable({"MessageSocket1", "MessageSocket3"}, on("MessageSocket"));
    enable({"MessageSocket2"}, on("MessageUsers"));
    enable({"Device Serial", "Settings Serial"}, on("MessageSerial"));
    enable({"MessageFile1", "MessageFile2", "MessageFile3", "MessageFile4"}, on("MessageFile"));
    // This one works both ways: the number and the delay are open while it is on, the two options
    // for ordinary sending while it is off.
    const bool unconditional = on("Send all messages");
    enable({"Send to number", "Send message after"}, unconditional);
    enable({"Authentification", "Send user name"}, !unconditional);
    enable({"Check SMS"}, on("Read SMS"));
    enable({"Device GSM1", "Settings GSM1"}, on("Modem GSM1"));
    enable({"Device GSM2", "Settings GSM2"}, on("Modem GSM2"));
    enable({"Length SMS1", "Length SMS2"}, on("Length SMS"));
}

// Connected to clicked and not to toggled, so loading a stored account through show does not
// overwrite its own port numbers with the usual ones.
void TOptiuni::usualMailPorts() {
    const mail_ports::Ports p =
        mail_ports::usual(valueOf(QStringLiteral("MessageMail10")).toBool(),
                          valueOf(QStringLiteral("MessageMail11")).toBool());
    show(QStringLiteral("MessageMail5"), p.incoming);
    show(QStringLiteral("MessageMail6"), p.smtp);
}

// Returns true when nothing was refused and the window has closed; otherwise the window stays open
// on the same page with the reasons shown.
bool TOptiuni::Salveaza() {
    QList<std::pair<QString, QVariant>> values;
    for (auto it = keyOf_.cbegin(); it != keyOf_.cend(); ++it)
        values.append({it.value(), valueOf(it.value())});
    for (auto it = looks_.cbegin(); it != looks_.cend(); ++it)
        values.append({it.key(), it.value()});
    // The password is read here, before Citeste empties the field.
    const QList<Gateway::SettingProblem> problems = engine_.saveSettings(values, password_->text());
    // What was refused shows its stored value again, beside the reason.
    const int page = pages_->currentIndex();
    Citeste();
    pages_->setCurrentIndex(page);
    reportProblems(*problems_, texts_, problems);
    if (!problems.isEmpty()) return false;
    accept();
    return true;
}

// The label counts as visible only while the window itself is on screen, so the answer is empty
// once it has closed.
QString TOptiuni::problemsShown() const {
    return problems_->isVisible() ? problems_->text() : QString();
}

// Drops the edits at once, without waiting for the next opening. Serial line settings accepted in
// their own dialog have already gone to the engine and are not taken back here.
void TOptiuni::Renunta() {
    Citeste();
    problems_->hide();
    reject();
}

// Resets the page in view to the initial values of the key table and leaves the other pages alone.
// Only the fields change; the engine hears of it when Salveaza is used.
void TOptiuni::Initializeaza() {
    const int page = pages_->currentIndex();
    for (auto it = keyOf_.cbegin(); it != keyOf_.cend(); ++it)
        if (pageOf_.value(it.key()) == page) show(it.value(), settings::find(it.value())->initial);
    // The looks are on the first page but have no bound widgets, so the loop above misses them.
    if (page == 0)
        for (int style = 1; style <= 4; ++style) {
            for (const char* name : {"Name Font", "Size Font", "Color Font", "Bold Font",
                                     "Italic Font", "Color Background"})
                looks_[lookKey(name, style)] = settings::find(lookKey(name, style))->initial;
            refreshSample(style);
        }
    // Clears what was typed, not the stored password, since an empty field keeps that.
    if (pageOf_.value(password_) == page) password_->clear();
    updateDependents();
}
