#pragma once
// The editing commands of a window's editor: the "&Edit" menu, the editor keys (find, replace,
// indent, case, unit headers, the position history), the window's Find box, and the "Find"
// and "Find Load" verbs. A window makes one for its editor and its Find box; keys that the
// window's own menus bind stay with the menus.
#include "editor/editing_commands.h"
#include "editor/find_replace.h"
#include "foundation/dialogs.h"
#include <QObject>
#include <QPointer>
#include <functional>

class QAction;
class QComboBox;
class QMenu;
class QMenuBar;
class QWidget;
class SqlEditorWidget;

class EditorCommands : public QObject {
    Q_OBJECT
public:
    // What the window does for the editor. A hook left empty does nothing.
    struct Hooks {
        std::function<void()> pasteSpecial;  // "P&aste special", Ctrl+Shift+V
        std::function<void()> openCode;      // F12, Shift+F2: the code of the identifier at the caret
        std::function<void()> colour;        // the text coloured again (after a replace of every match)
    };

    // Watches the editor's keys and the Enter key of the Find box (none: no box). A child of
    // the window; the editor and the box stay the window's.
    EditorCommands(QWidget* window, SqlEditorWidget* editor, QComboBox* find, Hooks hooks);

    // Adds the "&Edit" menu (named "EditMenu") to the end of the bar; its entries are named
    // "EditMenu(i)" by index. fillEditMenu puts the entries into a menu the window placed.
    QMenu* buildEditMenu(QMenuBar* bar);
    void fillEditMenu(QMenu* menu);
    // "P&aste special" starts hidden.
    void setPasteSpecialVisible(bool visible);
    QAction* editEntry(int index) const;

    // "Find": CommandArgument searched forward, replace mode off. "Find Load": answers yes;
    // the history is findHistory(). False for any other verb.
    bool handleVerb(const QString& verb);
    // The Find box's entries, newest first.
    QStringList findHistory() const;

    // The commands, as the menu and the keys run them.
    void findDialog();
    void replaceDialog();
    void findNext();
    void findPrevious();
    void findWordFromTop();
    // The search text, replace mode off, searched forward from the selection.
    void find(const QString& text);
    void changeCase(bool upper);
    void indent(bool indent);
    void goToUnitHeader(bool previous);
    void rememberPosition();
    void goBack();
    // The caret to a line numbered from 1 ("Linea inválida" otherwise); the editor gets the
    // focus. A window that colours its text colours it first when it never has.
    bool goToLine(const QString& number);

    PositionHistory& positions() { return positions_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Runs a command; what it raises is shown in a box.
    void run(const std::function<void()>& command);
    bool editorKey(QEvent* event);
    bool findBoxKey(QEvent* event);
    bool windowBinds(int key, Qt::KeyboardModifiers modifiers) const;
    void runKey(EditorKeyCommand command);
    // The search text from the caret, when there is one, into the state and the search box.
    void takeSearchTextAtCaret();
    QComboBox* searchBox() const;
    void putInSearchBox(const QString& text);
    FindDialogValues dialogValues() const;
    void readBack(const FindDialogValues& values);
    void searchForward();
    void searchBackward();
    void showText();

    QPointer<QWidget> window_;
    QPointer<SqlEditorWidget> editor_;
    QPointer<QComboBox> find_;
    Hooks hooks_;
    PositionHistory positions_;
    QMenu* editMenu_ = nullptr;
};

// Adds text to the top of a search history box, moving it there when it is already in it.
void AddToSearchHistory(QComboBox& box, const QString& text);
