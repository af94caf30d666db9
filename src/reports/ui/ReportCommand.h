#pragma once

#include <QString>
#include <QTextStream>

#include "engine/CommandLine.h"

// velmora --report: a report of the live and archived messages of a period,
// written to a PDF, CSV or HTML file for scripts and scheduled jobs. No
// display is needed. Exit status 0 when written, 2 for a bad option or date,
// a missing database or a file that cannot be written.
namespace report_command {

int main(int argc, char** argv, const CommandLine& line);
// The work of main() inside an existing application object.
int run(const CommandLine::ReportOptions& options, QTextStream& out, QTextStream& err);

}  // namespace report_command
