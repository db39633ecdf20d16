#pragma once
// The desktop's own programs: xdg-open for files, a command line split into its program and
// arguments (never through a shell), and the first compare tool found on PATH.
#include "foundation/features.h"
#include <QString>
#include <QStringList>

class SystemDesktop : public Desktop {
public:
    bool shellOpen(const QString& file, const QString& folder) override;
    bool shellRun(const QString& commandLine, const QString& folder) override;
    // Raises when no compare tool (meld, kdiff3, kompare) is installed.
    void compareFiles(const QString& left, const QString& right) override;
};

// The program of a command line and its parameters, split as shellRun splits them.
struct CommandLineParts {
    QString program;
    QStringList arguments;
};
CommandLineParts SplitCommandLine(const QString& commandLine);
