#pragma once
// For unattended runs (smoke tests, benchmarks): every box is written to standard error and
// answered with its default, so nothing waits for a person.
#include "foundation/dialogs.h"

class StderrDialogs : public SilentDialogs {
public:
    MsgAnswer message(const QString& title, const QString& text, MsgIcon icon, MsgButtons buttons,
                      std::optional<MsgAnswer> defaultAnswer) override;
    bool askText(const QString& title, const QString& label, QString& value, bool multiline) override;
    bool askFind(FindDialogValues& values) override;
    bool askReplace(FindDialogValues& values) override;
    bool setUpPrinter(QPrinter& printer) override;
    void showMessageWindow(const QString& text) override;
};
