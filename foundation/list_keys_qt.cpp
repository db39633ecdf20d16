#include "foundation/list_keys_qt.h"
#include "foundation/clipboard_qt.h"
#include "foundation/dialogs.h"
#include "foundation/error.h"
#include "foundation/text_helpers.h"
#include <QEvent>
#include <QKeyEvent>
#include <QListWidget>

namespace {
class ListKeyFilter : public QObject {
public:
    explicit ListKeyFilter(QListWidget* list) : QObject(list), list_(list) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == list_ && event->type() == QEvent::KeyPress)
            return ListKeyDown(*list_, static_cast<QKeyEvent*>(event)->key());
        return QObject::eventFilter(watched, event);
    }

private:
    QListWidget* list_;
};
}  // namespace

bool ListKeyDown(QListWidget& list, int key) {
    switch (key) {
    case Qt::Key_Insert: {
        QString copied;
        for (int row = 0; row < list.count(); ++row)
            if (list.item(row)->isSelected()) copied += list.item(row)->text() + kCrLf;
        SetClipboardText(copied);
        return true;
    }
    case Qt::Key_F1:
        // Help that cannot be shown is dropped: the key is still taken.
        IgnoringFailure(
            [] { CurrentDialogs().message(QString(), QString::fromUtf16(kListKeysHelp), MsgIcon::None, MsgButtons::Ok); });
        return true;
    case Qt::Key_F2:
        list.clear();
        return true;
    default:
        return false;
    }
}

void InstallListKeys(QListWidget& list) { list.installEventFilter(new ListKeyFilter(&list)); }
