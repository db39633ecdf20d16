#include "tasks/mdi_tabs.h"
#include "tasks/window_state.h"
#include <algorithm>

namespace {
constexpr int kServerKeep = 5;
constexpr int kServerMax = 6;
constexpr int kCaptionMax = 60;
constexpr int kCaptionCut = 55;
const QString kEllipsis = QStringLiteral("...");
}  // namespace

QString TabCaption(const QString& windowCaption) {
    const int at = windowCaption.indexOf(QLatin1Char('@'));
    QString caption = windowCaption.left(at < 0 ? windowCaption.size() : at);
    if (at >= 0) {
        const QString rest = windowCaption.mid(at + 1);
        const int blank = rest.indexOf(QLatin1Char(' '));
        QString server = blank < 0 ? rest : rest.left(blank);
        if (server.size() > kServerMax) server = kEllipsis + server.right(kServerKeep);
        caption += QLatin1Char('@') + server;
    }
    if (caption.size() > kCaptionMax) caption = caption.left(kCaptionCut) + kEllipsis;
    return caption;
}

RestorableWindow* MdiTabList::At(int position) const {
    if (position < 1 || position > Count()) return nullptr;
    return windows_[size_t(position - 1)];
}

int MdiTabList::PositionOf(const RestorableWindow* window) const {
    const auto it = std::find(windows_.begin(), windows_.end(), window);
    return it == windows_.end() ? 0 : int(it - windows_.begin()) + 1;
}

TabRegistration MdiTabList::Register(RestorableWindow& window, int selectedPosition, bool restoring) {
    TabRegistration r;
    r.position = PositionOf(&window);
    if (r.position == 0) {
        windows_.push_back(&window);
        r.position = Count();
        r.added = true;
    }
    window.SetTaskOpenWindowIndex(r.position);
    r.toolTip = window.Caption();
    r.caption = TabCaption(window.TabTitle());
    r.select = r.position != selectedPosition && !restoring;
    return r;
}

int MdiTabList::Remove(const RestorableWindow& window) {
    const int position = PositionOf(&window);
    if (position == 0) return 0;
    windows_.erase(windows_.begin() + position - 1);
    renumberFrom(position);
    return position;
}

void MdiTabList::renumberFrom(int position) {
    for (int p = position; p <= Count(); ++p) windows_[size_t(p - 1)]->SetTaskOpenWindowIndex(p);
}
