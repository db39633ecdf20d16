#include "tasks/child_window.h"
#include "db/current_connection.h"
#include "foundation/messages.h"
#include "foundation/tags.h"
#include "tasks/document_files.h"
#include "tasks/mdi_control_keys.h"
#include "tasks/mdi_window.h"
#include "tasks/text_recovery_qt.h"
#include <QAction>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMdiSubWindow>

namespace {
const char* const kTagProperty = "tag";

void reportClose(const std::exception& e) {
    ReportError(QStringLiteral("Close"), ErrorFromException(e, QStringLiteral("Close")));
}
}  // namespace

ChildWindow::ChildWindow(QWidget* parent) : QWidget(parent) {}

ChildWindow::~ChildWindow() {
    if (host_) host_->ChildUnloaded(*this);
}

QString ChildWindow::Tag() const { return property(kTagProperty).toString(); }
void ChildWindow::SetTag(const QString& tag) { setProperty(kTagProperty, tag); }
QString ChildWindow::TagValue(const QString& key) const { return GetTagValue(key, Tag()); }
void ChildWindow::SetTagValue(const QString& key, const QString& value) { SetTag(::SetTagValue(key, value, Tag())); }
bool ChildWindow::Modified() const { return TagValue(kTagModified).trimmed().toInt() != 0; }
void ChildWindow::SetModified(bool modified) { SetTagValue(kTagModified, modified ? QStringLiteral("1") : QStringLiteral("0")); }

void ChildWindow::CommonWindowSetup() {
    if (auto* lineCol = findChild<QAction*>(QStringLiteral("Opt(6)")))
        lineCol->setVisible(InList(QStringLiteral("LinCol"), TagValue(QStringLiteral("Opt"))));
    const QString kind = objectName();
    if (kind == QLatin1String("WorkForm") || kind == QLatin1String("MDI") || kind == QLatin1String("ColumnsForm")) return;
    if (QObject* fromServer = findChild<QObject*>(QStringLiteral("FromServer")))
        fromServer->setProperty("text", CurrentConnection().server);
    if (kind == QLatin1String("AllObjects")) return;
    if (QObject* fileName = findChild<QObject*>(QStringLiteral("FileName"))) fileName->setProperty("text", QString());
}

QMdiSubWindow* ChildWindow::SubWindow() const { return qobject_cast<QMdiSubWindow*>(parentWidget()); }

bool ChildWindow::UnloadByProgram() {
    if (unloaded_) return true;
    programClose_ = true;
    if (QMdiSubWindow* sub = SubWindow()) sub->close();
    else close();
    programClose_ = false;
    return unloaded_;
}

void ChildWindow::WatchControlKeys(QWidget* widget) {
    if (widget) widget->installEventFilter(this);
}

bool ChildWindow::QueryUnload(CloseReason) {
    if (auto* document = dynamic_cast<DocumentWindow*>(this)) return ConfirmSave(*document);
    return true;
}

void ChildWindow::Unload() {
    auto* document = dynamic_cast<DocumentWindow*>(this);
    // A text that could not be written keeps its window, so nothing is lost.
    if (document && !SaveIfAnswered(*document))
        throw RaisedError(5, QStringLiteral("Close"), QStringLiteral("The file was not saved: ") + document->FileName());
}

void ChildWindow::closeEvent(QCloseEvent* event) {
    if (unloaded_) {
        event->accept();
        return;
    }
    const CloseReason reason = programClose_ ? CloseReason::Program : CloseReason::User;
    try {
        if (!QueryUnload(reason)) {
            event->ignore();
            return;
        }
        // A window that never had a tab has no section of its own.
        if (!Tipo().isEmpty() && TaskOpenWindowIndex() > 0) WindowQueryUnload(*this, reason);
        Unload();
    } catch (const std::exception& e) {
        reportClose(e);
        event->ignore();
        return;
    }
    unloaded_ = true;
    // Whatever the window held is saved, cached or let go by now.
    if (UnsavedTextWatch* watch = UnsavedTextWatchOf(*this)) watch->windowClosed();
    UnregisterCommandWindow(*this);
    if (host_) host_->ChildUnloaded(*this);
    event->accept();
}

bool ChildWindow::controlKey(QKeyEvent* event) {
    return ForwardsControlKeys() && WsCtrlKey(event->key(), event->modifiers());
}

void ChildWindow::keyPressEvent(QKeyEvent* event) {
    if (controlKey(event)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool ChildWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && controlKey(static_cast<QKeyEvent*>(event))) return true;
    return QWidget::eventFilter(watched, event);
}
