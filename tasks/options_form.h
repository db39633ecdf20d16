#pragma once
// Options: the general options window. The run starts on the values stored in Options.ini;
// the window is built on first use and kept for the run; its controls are stored in section
// Options of Options.ini when the program ends. Also the
// commands every window's Options menu shares (OptionsCommand, FontCommand), the colour scheme
// each window applies when it loads (ApplyColours). The colour picker (PickColour) is in
// foundation/dialogs_qt.h, for the Connect window's colours too.
#include "tasks/options.h"
#include <QDialog>
#include <functional>

class CommandWindow;
class QAbstractButton;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class Options : public QDialog {
    Q_OBJECT
public:
    explicit Options(QWidget* parent = nullptr);
    ~Options() override;

    // The window's values into CurrentOptions (the prefix worked out, an empty bookmark
    // becoming "****").
    void ApplyOptions();
    // Stores the controls (the end of the program).
    void Unload();
    // The double click on the version label: asks for the administrator password.
    void VersionControlSwitch();

    OptionValues Values() const;

    // However the window closes, ApplyOptions, then hidden.
    void done(int result) override;

    QCheckBox* DropEnabled = nullptr;
    QCheckBox* OnNewLoad = nullptr;
    QRadioButton* SysViewPrefix_opt[4] = {nullptr, nullptr, nullptr, nullptr};
    QCheckBox* InitialDisplayNone = nullptr;
    QLineEdit* IndexesTablespaceTxt = nullptr;
    QLineEdit* BookMark = nullptr;
    QLineEdit* TabStopSpaces = nullptr;
    QLineEdit* ExternalEditor = nullptr;
    QLineEdit* Explorer = nullptr;
    QLineEdit* WinDiffTxt = nullptr;
    QRadioButton* WindowsColorsOpt = nullptr;
    QRadioButton* DarkBackGroundOpt = nullptr;
    QLabel* InfoVersionLb = nullptr;
    QPushButton* CMdOk = nullptr;
    QLineEdit* NewVerURLTxt = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void centre();
};

// The loaded options window, or nullptr.
Options* OptionsWindow();
// The options window, built (and restored) on first use; kept until UnloadOptionsWindow.
Options& LoadOptionsWindow();
// The window built by LoadOptionsWindow goes, its controls stored first when save is set.
void UnloadOptionsWindow(bool save);
// Start-up without the window: the values in force are the stored ones (StoredOptionValues).
void LoadStoredOptions();

// The click of entry index (1..9) of a window's Options menu. Errors are reported under "OptDo".
void OptionsCommand(int index, CommandWindow& window);

// The "&Font" entry: the font dialog for the active control when it keeps its font, else for
// the first control of the active window that does. FontCommandFor is the same for a given
// window and control; it returns whether a font was applied.
void FontCommand();
bool FontCommandFor(QWidget* window, QWidget* activeControl);

// The colour scheme for a window, run by each window when it loads.
void ApplyColours(QWidget* window);
