#pragma once
// ConstraintForm: one constraint explained by name. The explanation is the dictionary's
// (ExplainConstraint); the window adds the look-ups of the identifiers it names.
#include "tasks/child_window.h"

class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class SqlEditorWidget;

inline const QString kConstraintFormCaption = QStringLiteral("Constraints");

class ConstraintForm : public ChildWindow {
    Q_OBJECT
public:
    explicit ConstraintForm(QWidget* parent = nullptr);

    // Explains the constraint CName names and shows the text in Expl.
    void Explain();
    QString Explanation() const;

    QMenuBar* MenuBar = nullptr;
    QLabel* CNameLb = nullptr;
    QLineEdit* CName = nullptr;
    SqlEditorWidget* Expl = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMenus();
    void guarded(const QString& position, const std::function<void()>& step);

    QMenu* itemMenu_ = nullptr;
};

// "Explain &Constraint": the constraint window, shown, explaining name when it is not empty.
void ExplainConstraintWindow(const QString& name);
