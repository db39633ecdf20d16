#include "tasks/mdi_helpers_qt.h"
#include "foundation/control_persistence_qt.h"
#include "foundation/tags.h"
#include "tasks/mdi_windows.h"
#include <QToolButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QScreen>
#include <algorithm>

namespace {
const char* const kTagProperty = "tag";

QString tagOf(const QObject* object) { return object->property(kTagProperty).toString(); }

void bringUp(QWidget* window) {
    if (CommandWindow* commands = CommandWindowOf(window)) {
        BringUp(*commands);
        return;
    }
    QWidget* frame = qobject_cast<QMdiSubWindow*>(window->parentWidget()) ? window->parentWidget() : window;
    if (frame->isMinimized()) frame->showNormal();
    frame->show();
    frame->raise();
    frame->activateWindow();
}
}  // namespace

QList<QWidget*> LoadedWindows() {
    QList<QWidget*> windows;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMenu*>(top)) continue;
        windows.append(top);
        for (QMdiArea* area : top->findChildren<QMdiArea*>())
            for (QMdiSubWindow* sub : area->subWindowList())
                if (sub->widget()) windows.append(sub->widget());
    }
    return windows;
}

bool BringUpWindowHandle(WId handle) {
    for (QWidget* window : LoadedWindows()) {
        // internalWinId never makes a native window for a widget that has none.
        if (window->internalWinId() == handle && handle != 0) {
            bringUp(window);
            return true;
        }
    }
    return false;
}

bool BringUpWindowsCaptioned(const QString& start) {
    bool any = false;
    for (QWidget* window : LoadedWindows()) {
        if (!window->windowTitle().toLower().startsWith(start)) continue;
        bringUp(window);
        any = true;
    }
    return any;
}

QWidget* FindWindowByTag(const QString& key, const QString& value) {
    for (QWidget* window : LoadedWindows())
        if (GetTagValue(key, tagOf(window)) == value) return window;
    return nullptr;
}

QObject* FindControl(QWidget* window, const QString& name) {
    if (!window) return nullptr;
    const QString wanted = name.trimmed();
    QtWindowAdapter adapter(window);
    for (QObject* control : PersistControlsOf(window))
        if (ControlName(adapter.adapterFor(control)).trimmed().compare(wanted, Qt::CaseInsensitive) == 0) return control;
    return nullptr;
}

void CentreWindow(QWidget* window) {
    if (!window) return;
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}

bool WindowModified(const QWidget* window) {
    return window && GetTagValue(QStringLiteral("Modified"), tagOf(window)).trimmed().toInt() != 0;
}

void SetWindowModified(QWidget* window, bool modified) {
    if (!window) return;
    window->setProperty(kTagProperty, SetTagValue(QStringLiteral("Modified"), modified ? QStringLiteral("1")
                                                                                       : QStringLiteral("0"),
                                                  tagOf(window)));
}

void ShowGroup(QWidget* window, const QString& group, bool visible) {
    if (!window) return;
    for (QWidget* control : window->findChildren<QWidget*>())
        if (InList(group, GetTagValue(QStringLiteral("Groups"), tagOf(control)))) control->setVisible(visible);
}

namespace {
void tileChildren(QMdiArea* area, bool sideBySide) {
    QList<QMdiSubWindow*> shown;
    for (QMdiSubWindow* sub : area->subWindowList())
        if (sub->isVisible() && !sub->isMinimized()) shown.append(sub);
    if (shown.isEmpty()) return;
    const QRect room = area->viewport()->rect();
    const int n = int(shown.size());
    for (int i = 0; i < n; ++i) {
        QMdiSubWindow* sub = shown[i];
        if (sub->isMaximized()) sub->showNormal();
        if (sideBySide) {
            const int w = room.width() / n;
            sub->setGeometry(room.left() + i * w, room.top(), w, room.height());
        } else {
            const int h = room.height() / n;
            sub->setGeometry(room.left(), room.top() + i * h, room.width(), h);
        }
    }
}

// Left to right along the bottom; a row that is full starts another one above it.
void arrangeIcons(QMdiArea* area) {
    const QRect room = area->viewport()->rect();
    int left = room.left();
    int bottom = room.bottom() + 1;
    int rowHeight = 0;
    for (QMdiSubWindow* sub : area->subWindowList()) {
        if (!sub->isVisible() || !sub->isMinimized()) continue;
        if (left > room.left() && left + sub->width() > room.right() + 1) {
            left = room.left();
            bottom -= rowHeight;
            rowHeight = 0;
        }
        sub->move(left, bottom - sub->height());
        left += sub->width();
        rowHeight = std::max(rowHeight, sub->height());
    }
}
}  // namespace

void ArrangeChildWindows(QMdiArea* area, ChildArrangement arrangement) {
    if (!area) return;
    switch (arrangement) {
    case ChildArrangement::Cascade: area->cascadeSubWindows(); break;
    case ChildArrangement::TileVertical: tileChildren(area, true); break;
    case ChildArrangement::TileHorizontal: tileChildren(area, false); break;
    case ChildArrangement::ArrangeIcons: arrangeIcons(area); break;
    }
}

QHBoxLayout* NewToolbar(QWidget* window, const char* name, QWidget** toolbar, int leftMargin) {
    *toolbar = new QWidget(window);
    (*toolbar)->setObjectName(QString::fromLatin1(name));
    auto* row = new QHBoxLayout(*toolbar);
    row->setContentsMargins(leftMargin, 1, 2, 1);
    row->setSpacing(4);
    return row;
}

QToolButton* NewToolButton(QWidget* parent, const char* name, QStyle::StandardPixmap icon, const QString& tip) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setIcon(parent->style()->standardIcon(icon));
    button->setToolTip(tip);
    button->setAutoRaise(true);
    return button;
}

QLabel* NewHiddenLabel(QWidget* parent, const char* name) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->hide();
    return label;
}
