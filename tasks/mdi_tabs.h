#pragma once
// The main window's tab strip as bookkeeping: one tab per child window, positions from 1, and
// every window's TaskOpenWindowIndex kept equal to its tab's position, since that number names
// the section the window saves itself into.
#include <QString>
#include <vector>

class RestorableWindow;

// The caption a tab shows for a window caption: the part before the first "@"; with an "@",
// "@" and the first word after it (up to a blank), that word shortened to "..." and its last
// 5 characters when longer than 6; a result longer than 60 characters cut to 55 and "...".
QString TabCaption(const QString& windowCaption);

// What registering a window on activation decided.
struct TabRegistration {
    int position = 0;       // the window's tab, from 1
    bool added = false;     // a new tab was put at the end
    bool select = false;    // the tab must be selected (it was not, and no restore runs)
    QString caption;        // TabCaption of the window's TabTitle
    QString toolTip;        // the window caption
};

class MdiTabList {
public:
    int Count() const { return int(windows_.size()); }
    // The window of a tab, or nullptr for a position out of range.
    RestorableWindow* At(int position) const;
    // 0 when the window has no tab.
    int PositionOf(const RestorableWindow* window) const;

    // Finds the window's tab or adds one at the end, and sets the window's TaskOpenWindowIndex
    // to the tab's position. selectedPosition is the tab selected now.
    TabRegistration Register(RestorableWindow& window, int selectedPosition, bool restoring);
    // Removes the window's tab; the windows of later tabs move down by one and follow.
    // Returns the removed position, 0 when the window had no tab.
    int Remove(const RestorableWindow& window);

private:
    void renumberFrom(int position);
    std::vector<RestorableWindow*> windows_;
};
