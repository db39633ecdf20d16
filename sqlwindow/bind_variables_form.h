#pragma once
// The dialog that asks the values of a run's variables: one row per name with its value, a
// NULL tick and a type. Enter runs, Esc cancels the run.
#include "sqlwindow/bind_variables.h"
#include <QDialog>
#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class BindVariablesForm : public QDialog {
    Q_OBJECT
public:
    explicit BindVariablesForm(const VariableValues& values, QWidget* owner = nullptr);

    // The values as the rows hold them now.
    VariableValues values() const;

    struct Row {
        QLabel* name = nullptr;
        QLineEdit* value = nullptr;
        QCheckBox* null = nullptr;
        QComboBox* type = nullptr;
    };
    const std::vector<Row>& rows() const { return rows_; }
    QLabel* Problem = nullptr;  // why OK did not close the dialog
    QPushButton* OkCmd = nullptr;
    QPushButton* CancelCmd = nullptr;

    // OK: a value its type refuses keeps the dialog open, says why and takes the caret there.
    void accept() override;

protected:
    // Up and Down in a value go to the row above or below.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    VariableValues asked_;
    std::vector<Row> rows_;
};

// Asks the values modally over owner; true on OK with values set from the rows.
bool AskVariableValues(VariableValues& values, QWidget* owner);

// For tests: answers instead of the dialog (true runs, false is Esc); empty shows it again.
using VariablesAnswer = std::function<bool(VariableValues& values)>;
void SetVariablesAnswer(VariablesAnswer answer);
