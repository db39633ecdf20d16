#pragma once
// SQLOptions: the SQL Window Options window, built hidden when first needed and kept for the run.
// Its ticked options are stored in section "SQL Options" of Options.ini when it unloads; while
// loaded it keeps SqlOptions() in step with its controls.
#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

class SQLOptions : public QDialog {
    Q_OBJECT
public:
    // Builds the window and restores its controls (the load).
    explicit SQLOptions(QWidget* parent = nullptr);
    ~SQLOptions() override;

    // Stores the controls (the end of the program).
    void Unload();
    // 0 "To Data", 1 "To Col Name", 2 "Both".
    int ColWidthChoice() const;

    QCheckBox* SkipConfirmCommit = nullptr;
    QCheckBox* SkipConfirmRollback = nullptr;
    QRadioButton* AdjToData = nullptr;
    QRadioButton* AdjToCol = nullptr;
    QRadioButton* AdjBoth = nullptr;
    QLineEdit* DBMSOutPutMB = nullptr;
    QCheckBox* DisableAbrevChk = nullptr;
    QCheckBox* LogSessionDisableChk = nullptr;
    QPushButton* AbrevHelpCmd = nullptr;
    QPushButton* CMdOk = nullptr;

private:
    void build();
    void takeChecks();
    void showAbbreviationHelp();
};

// The loaded window, or nullptr.
SQLOptions* SqlOptionsWindow();
// The options menu's "&SQL Window": the loaded window, modally.
void ShowSqlOptionsWindow();
