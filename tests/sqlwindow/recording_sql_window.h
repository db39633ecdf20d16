#pragma once
// A real SQL window that records the verbs it is sent and the presses of its execute button,
// which leave nothing to see on screen.
#include "sqlwindow/sql_window.h"

#include <QStringList>
#include <QToolButton>

class RecordingDataForm : public DataForm {
public:
    RecordingDataForm() {
        QObject::connect(RefreshBtn, &QToolButton::clicked, this, [this] { ++runs; });
    }
    void handleVerb(const QString& verb) override {
        verbs << verb;
        DataForm::handleVerb(verb);
    }

    QStringList verbs;
    int runs = 0;
};
