#pragma once
// CompareFrm ("Compare..."): asks which object, on which server and in which schema, the text
// being viewed is compared with. The opener fills the fields, shows it modally, reads
// Cancelled and the fields, then deletes it. The server and schema lists are kept in the
// dialog's own INI file (CompareFrm.ini, "Form Controls").
#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class CompareFrm : public QDialog {
    Q_OBJECT
public:
    explicit CompareFrm(QWidget* owner = nullptr);

    // Modal, centred on the screen; returns when "&Compare" or "Cancel" hid it.
    void ShowModal();

    QLabel* LbInfoCompare = nullptr;  // what the user is viewing, set by the opener
    QLabel* CompareToLb = nullptr;
    QLineEdit* NameDestTxt = nullptr;
    QLabel* ServerLb = nullptr;
    QComboBox* ServerCbo = nullptr;
    QLabel* UserLb = nullptr;
    QComboBox* User = nullptr;
    QPushButton* CompareCmd = nullptr;
    QPushButton* CancelCmd = nullptr;
    // Set by "Cancel", Esc or the close box.
    bool Cancelled = false;

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void compareClicked();
};
