#pragma once
// The window-command mechanism: every window that takes commands registers here and answers
// verbs through handleVerb. A verb is sent by a plain call, so the receiver has acted (and
// perhaps answered in CommandAnswer) when the send returns. This is how one window finds
// another by identity ("ID"), tells document windows to read or write their file, and how
// connection changes reach every window.
#include <QString>
#include <vector>

class QObject;

class CommandWindow {
public:
    virtual ~CommandWindow();
    // The window's command label was set to the verb: act on CommandArgument() (the sender
    // is TargetWindow()), and answer with SetCommandAnswer when the verb asks something.
    virtual void handleVerb(const QString& verb) = 0;
    // The real window behind this one, so that code holding a widget can reach its commands.
    virtual QObject* commandObject() const { return nullptr; }
};

// Process-wide values of window management.
struct WindowCommandState {
    // The window found or created by the last find or open; the sender while a verb is sent.
    CommandWindow* targetWindow = nullptr;
    // Text argument of the verb being sent (a file name, an identity).
    QString commandArgument;
    // Yes/no answer set by the window that handled the verb.
    bool commandAnswer = false;
    // Set just before the program itself selects a tab, so that the tab click it causes is
    // ignored once.
    bool tabClickSuppressed = false;
    // The task notes window of the open task.
    CommandWindow* taskNotesWindow = nullptr;
};

WindowCommandState& WindowCommands();
CommandWindow* TargetWindow();
void SetTargetWindow(CommandWindow* window);
const QString& CommandArgument();
void SetCommandArgument(const QString& argument);
bool CommandAnswer();
void SetCommandAnswer(bool answer);

// Loaded windows, in the order they registered. A window leaves the registry when it
// unregisters or is destroyed; TargetWindow and TaskNotesWindow never point at a window that
// left.
void RegisterCommandWindow(CommandWindow& window);
void UnregisterCommandWindow(CommandWindow& window);
bool IsCommandWindowRegistered(const CommandWindow* window);
std::vector<CommandWindow*> LoadedCommandWindows();
// The registered window whose commandObject is the object, or nullptr.
CommandWindow* CommandWindowOf(const QObject* object);

// Holds a window across calls that may unload it: get() is nullptr once it left, even when a
// new window took its address.
class CommandWindowRef {
public:
    explicit CommandWindowRef(CommandWindow* window);
    CommandWindow* get() const;

private:
    CommandWindow* window_ = nullptr;
    quint64 serial_ = 0;
};

// Runs the window's handler for the verb; an empty verb is ignored. What the handler raises
// reaches the caller.
void SendToWindow(CommandWindow& window, const QString& verb);
// Sends the verb to every loaded window but the excepted one, with CommandAnswer cleared
// before each and TargetWindow set to the excepted window. The first window that answers
// becomes TargetWindow: true. No answer: false. A window whose handler fails counts as not
// answering.
bool FindWindowAnswering(const QString& verb, CommandWindow* except);
// The verb with its argument to every loaded window but the excepted one (the sender, as
// TargetWindow while the verb runs); answers and errors are ignored. TargetWindow is the
// same afterwards as before.
void SendToAllWindows(const QString& verb, const QString& argument, CommandWindow* except);
// Asks every loaded window but the excepted one with CommandAnswer set before each; the first
// window that clears it becomes TargetWindow and the result is false. True when none objects.
bool AskAllWindows(const QString& verb, const QString& argument, CommandWindow* except);


// The verbs in use.
inline const QString kVerbId = QStringLiteral("ID");
inline const QString kVerbDataBaseId = QStringLiteral("DataBase ID");
inline const QString kVerbIsEditing = QStringLiteral("IsEditing");
inline const QString kVerbFileRead = QStringLiteral("File Read");
inline const QString kVerbFileWrite = QStringLiteral("File Write");
inline const QString kVerbFileClear = QStringLiteral("File Clear");
inline const QString kVerbFileChanged = QStringLiteral("File Changed");
inline const QString kVerbFileLoad = QStringLiteral("File Load");
inline const QString kVerbFileOpenClick = QStringLiteral("File Open Click");
inline const QString kVerbRefreshSource = QStringLiteral("Refresh Source");
inline const QString kVerbSetText = QStringLiteral("Set Text");
inline const QString kVerbAddItem = QStringLiteral("AddItem");
inline const QString kVerbAdd = QStringLiteral("Add");
inline const QString kVerbColorate = QStringLiteral("Colorate");
inline const QString kVerbFind = QStringLiteral("Find");
inline const QString kVerbFindLoad = QStringLiteral("Find Load");
inline const QString kVerbGotoLine = QStringLiteral("Goto Line");
inline const QString kVerbPasteSpecial = QStringLiteral("Paste Special");
inline const QString kVerbShowLineCol = QStringLiteral("Show LineCol");
inline const QString kVerbShowElapsedTime = QStringLiteral("Show Elapsed Time");
inline const QString kVerbIdField = QStringLiteral("IDField");
inline const QString kVerbListFields = QStringLiteral("ListFields");
inline const QString kVerbSetConectado = QStringLiteral("SetConectado");
inline const QString kVerbSetDesConectado = QStringLiteral("SetDesConectado");
inline const QString kVerbInfo = QStringLiteral("Info");
inline const QString kVerbTypeFilter = QStringLiteral("type Filter");
inline const QString kVerbStatusOwnerFilter = QStringLiteral("Status/Owner Filter");
