/*
 * Builds the constraint window: a name line, an editor that shows the dictionary's explanation,
 * and an Item menu of look-ups for the identifier that IdentifierAt finds in the editor's buffer.
 * Pressing Enter in the name line, or opening the window through ExplainConstraintWindow with a
 * non-blank name, runs Explain. A right-button release in the editor opens the Item menu. Each
 * command goes through guarded, which hands it to RunReporting under a position name.
 */
#include "browser/constraint_form.h"
#include "browser/table_window.h"
#include "dictionary/table_columns.h"
#include "editor/identifier_lookup.h"
#include "editor/sql_editor_widget.h"
#include "foundation/error.h"
#include "foundation/features.h"
#include "foundation/messages.h"
#include "tasks/mdi_helpers_qt.h"
#include "tasks/mdi_menus_qt.h"
#include "tasks/mdi_window.h"
#include "tasks/mdi_windows.h"
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>

ConstraintForm::ConstraintForm(QWidget* parent) : ChildWindow(parent) {
    setObjectName(QStringLiteral("ConstraintForm"));
    setWindowTitle(kConstraintFormCaption);
    CNameLb = new QLabel(QStringLiteral("Constraint Name:"), this);
    CNameLb->setObjectName(QStringLiteral("CNameLb"));
    CName = new QLineEdit(this);
    CName->setObjectName(QStringLiteral("CName"));
    // Enter explains whatever name is typed, with the step run through RunReporting under the
    // position "Explain Constraint".
    connect(CName, &QLineEdit::returnPressed, this, [this] { guarded(QStringLiteral("Explain Constraint"), [this] { Explain(); }); });
    Expl = new SqlEditorWidget(this);
    Expl->setObjectName(QStringLiteral("Expl"));
    // The filter goes on the viewport because a scroll area's mouse events are delivered there,
    // not to the editor widget itself.
    Expl->viewport()->installEventFilter(this);
    WatchControlKeys(Expl);
    buildMenus();
    resize(480, 300);
}

void ConstraintForm::guarded(const QString& position, const std::function<void()>& step) {
    RunReporting(position, position, 5, step);
}

// The busy state covers only the dictionary call. The editor's whole program text is then replaced
// with the result.
void ConstraintForm::Explain() {
    BusyOn();
    const QString text = ExplainConstraint(CName->text());
    BusyOff();
    Expl->setProgramText(text);
}

QString ConstraintForm::Explanation() const { return Expl->buffer().text(); }

void ConstraintForm::resizeEvent(QResizeEvent* event) {
    const int menuHeight = MenuBar->sizeHint().height();
    MenuBar->setGeometry(0, 0, width(), menuHeight);
    const int lineHeight = CName->sizeHint().height();
    const int labelWidth = CNameLb->sizeHint().width();
    CNameLb->setGeometry(4, menuHeight + 4, labelWidth, lineHeight);
    CName->setGeometry(labelWidth + 8, menuHeight + 4, std::max(40, width() - labelWidth - 12), lineHeight);
    const int top = menuHeight + lineHeight + 8;
    Expl->setGeometry(0, top, width(), std::max(0, height() - top));
    ChildWindow::resizeEvent(event);
}

// A right-button release on the viewport is always consumed, so the editor never sees it. The menu
// pops up at the pointer only when an identifier is found.
bool ConstraintForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Expl->viewport() && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        if (!IdentifierAt(Expl->buffer()).isEmpty()) itemMenu_->popup(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
        return true;
    }
    return ChildWindow::eventFilter(watched, event);
}

// Desc Table passes the identifier even when it is empty, while Referenced by skips an empty name.
void ConstraintForm::buildMenus() {
    MenuBar = new QMenuBar(this);
    MenuBar->setObjectName(QStringLiteral("MenuBar"));
    MenuBar->setNativeMenuBar(false);
    itemMenu_ = MenuBar->addMenu(QStringLiteral("&Item"));
    itemMenu_->setObjectName(QStringLiteral("ItemMenu"));
    AddWindowMenuEntry(this, itemMenu_, "DescTableMnu", QStringLiteral("&Desc Table"), {}, [this] {
        guarded(QStringLiteral("Desc Table"), [this] { DescByName(IdentifierAt(Expl->buffer())); });
    });
    AddWindowMenuEntry(this, itemMenu_, "ReferencedMnu", QStringLiteral("&Referenced by..."), {}, [this] {
        guarded(QStringLiteral("Referenced by"), [this] {
            const QString name = IdentifierAt(Expl->buffer());
            if (!name.isEmpty()) NavigatorFor(QStringLiteral("The references list")).referencedBy(name);
        });
    });
    AddToolsMenu(MenuBar, MenuShortcuts::TextOnly);
    AddOptionsMenu(MenuBar, *this, MenuShortcuts::TextOnly);
    AddWindowsMenu(MenuBar, *this);
}

// Each call makes a new frame child. The name is set before Explain reads it, and a blank or
// whitespace-only name leaves the editor empty.
void ExplainConstraintWindow(const QString& name) {
    auto* window = &NewFrameChild<ConstraintForm>();
    window->CName->setText(name);
    if (!name.trimmed().isEmpty()) window->Explain();
    ShowChild(*window);
}
