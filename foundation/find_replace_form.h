#pragma once
// The editors' find ("Buscar") and replace ("Reemplazar") dialogs: modal, fixed size, no close
// box. OK answers yes; Cancel, Esc or any other way out answers no.
#include "foundation/dialogs.h"
#include <QDialog>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// What the two dialogs share: the search text with its history, the two check boxes every
// search has, the buttons and how they answer.
class SearchDialog : public QDialog {
    Q_OBJECT
public:
    // Fills the controls from the values and clears the answer.
    virtual void prepare(const FindDialogValues& values);
    // The controls read back (history as given to prepare).
    virtual FindDialogValues values() const;
    bool answered() const { return answered_; }

    QLabel* TextLabel = nullptr;
    QComboBox* Text = nullptr;
    QCheckBox* All = nullptr;
    QCheckBox* Difer = nullptr;
    QPushButton* OK = nullptr;
    QPushButton* Cancel = nullptr;

protected:
    // The search text row; the subclass adds its own rows and check boxes, then finishLayout.
    SearchDialog(QWidget* owner, const QString& name, const QString& caption, const QString& textLabel);
    // A labelled row under the ones so far.
    void addRow(QLabel* label, QWidget* field);
    QCheckBox* addCheck(const QString& name, const QString& caption);
    // The buttons beside the rows; the size is fixed from here on.
    void finishLayout();
    void showEvent(QShowEvent* event) override;
    // Shows the dialog modally over owner and reads it back on OK.
    static bool ask(SearchDialog& dialog, FindDialogValues& values);

private:
    QGridLayout* rows_ = nullptr;
    QVBoxLayout* checks_ = nullptr;
    QStringList history_;
    bool answered_ = false;
};

class BuscarForm : public SearchDialog {
    Q_OBJECT
public:
    explicit BuscarForm(QWidget* owner = nullptr);
    static bool ask(FindDialogValues& values);
};

class ReplaceForm : public SearchDialog {
    Q_OBJECT
public:
    explicit ReplaceForm(QWidget* owner = nullptr);
    void prepare(const FindDialogValues& values) override;
    FindDialogValues values() const override;
    static bool ask(FindDialogValues& values);

    QLabel* ReplaceLabel = nullptr;
    QLineEdit* ReplacePor = nullptr;
    QCheckBox* Confirm = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
};
