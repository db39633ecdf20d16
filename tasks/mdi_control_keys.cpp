#include "tasks/mdi_control_keys.h"
#include "foundation/app_context.h"
#include "foundation/error.h"
#include "foundation/messages.h"
#include "tasks/mdi_windows.h"

namespace {
void pressFastConnect(int button) {
    Connector* connector = App().connector;
    if (!connector) RaiseWindowUnavailable(QStringLiteral("The Connect window"));
    connector->pressFastConnect(button);
}
}  // namespace

bool FrameControlKeys::handle(int key, Qt::KeyboardModifiers modifiers) { return WsCtrlKey(key, modifiers); }

bool WsCtrlKey(int key, Qt::KeyboardModifiers modifiers) {
    if ((modifiers & ~Qt::KeypadModifier) != Qt::ControlModifier) return false;
    if (key == Qt::Key_Control || key == Qt::Key_Tab) return false;
    try {
        switch (key) {
        case Qt::Key_1:
            NavigatorFor(QStringLiteral("The SQL window")).openSqlWindow(QString::fromLatin1(kGlobalSqlWindowFile));
            return true;
        case Qt::Key_W:
            if (MdiHost* host = Mdi().host)
                if (CommandWindow* active = host->ActiveChild()) host->CloseChild(*active);
            return true;
        case Qt::Key_F5:
        case Qt::Key_F6:
        case Qt::Key_F7:
        case Qt::Key_F8:
            pressFastConnect(key - Qt::Key_F5);
            return true;
        default:
            return false;
        }
    } catch (const std::exception& e) {
        ReportError(QStringLiteral("WsCtrlKey"), ErrorFromException(e, QStringLiteral("WsCtrlKey")));
    }
    return true;
}
