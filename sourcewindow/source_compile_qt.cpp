// The source window's compile: the statement built from the text, run on the current
// connection (or as the version-control compile user) or handed to the engine's catalogue,
// the error list read back or taken from the catalogue, the copies of
// the server's and the compiled text, and the activity row.
#include "db/catalog.h"
#include "db/current_connection.h"
#include "db/query.h"
#include "dictionary/source.h"
#include "editor/compile.h"
#include "editor/parse_check.h"
#include "editor/sql_editor_widget.h"
#include "foundation/app_context.h"
#include "foundation/dialogs.h"
#include "foundation/features.h"
#include "foundation/messages.h"
#include "foundation/text_helpers.h"
#include "sourcewindow/source_window.h"
#include "tasks/activity_log.h"
#include "tasks/document_files.h"
#include "tasks/task_store.h"
#include "tasks/window_state.h"
#include <QElapsedTimer>
#include <QListWidget>
#include <QLabel>
#include <QRegularExpression>
#include <QSysInfo>

namespace {
// These error numbers are compared with failure.number after a failed compile, and each match adds
// its own hint line to the message.
constexpr long kParamNotOptional = long(0x80040E10);
constexpr long kErrorsInCommand = long(0x80040E14);
// This stamp prefixes both the server copy and the compiled copy. Both are built from the same t0,
// so the pair shares one prefix and sorts together.
const QString kCopyTime = QStringLiteral("yyyyMMdd-HHmmss");
// This text replaces the first line of a prefixed statement on the catalogue path. Its length of 7
// also moves line-1 columns back in the error loop.
const QString kBareCreate = QStringLiteral("CREATE ");

bool isView(const QString& type) { return type.compare(QLatin1String("VIEW"), Qt::CaseInsensitive) == 0; }

QString machineName() { return QSysInfo::machineHostName(); }

// Where an engine that reports no offset says the error is: the token after "near" in its text.
int NearTokenOffset(const QString& description, const QString& statement) {
    // The capture is the text between the quotes after "near": 'near "FROM": syntax error' gives
    // FROM. indexOf returns the first case-insensitive occurrence, and -1 when there is no match
    // or the token is absent.
    static const QRegularExpression near(QStringLiteral("near \"([^\"]+)\""));
    const QRegularExpressionMatch m = near.match(description);
    if (!m.hasMatch()) return -1;
    return int(statement.indexOf(m.captured(1), 0, Qt::CaseInsensitive));
}
}  // namespace

// The prompt starts from the last reason given. A cancelled or empty answer returns false without
// any server call. The result is the checked-out flag after the attempt.
bool TextForm::askCheckOut() {
    QString reason = lastReason_;
    // The prompt's wording depends on whether the saved label shows a new object.
    const QString what = SavedLb->text() == kSourceNew ? QStringLiteral("Creación nuevo objeto") : QStringLiteral("check-out");
    if (!AskText(QStringLiteral("CHECK-OUT"), QStringLiteral("Razon para ") + what, reason) || reason.isEmpty()) return false;
    lastReason_ = reason;
    checkOut(reason);
    return checkedOut_;
}

// Runs CHECK_OUT with the user name and machine. Success sets the flag and the label. Failure
// shows the error box and leaves the flag as it was.
bool TextForm::checkOut(const QString& reason) {
    try {
        ExecuteSql(VersionControlCall(QStringLiteral("CHECK_OUT"), ProcTipo, ProcOwner, ProcName, App().userName, machineName(),
                                      &reason));
        checkedOut_ = true;
        VersionControlLb->setText(QStringLiteral("* Checked-OUT *"));
        return true;
    } catch (const std::exception& e) {
        SetPendingError(ErrorFromException(e, QStringLiteral("CHECK-OUT")));
        GeneralErrorBox();
        return false;
    }
}

// Does nothing unless checked out. Otherwise it sends SIN_CAMBIOS under IgnoringFailure and then
// clears the flag.
void TextForm::releaseCheckOut() {
    if (!checkedOut_) return;
    IgnoringFailure([this] {
        ExecuteSql(VersionControlCall(QStringLiteral("SIN_CAMBIOS"), ProcTipo, ProcOwner, ProcName, App().userName, machineName()));
    });
    checkedOut_ = false;
}

// Rebuilds the list with a time and server header as item 0, followed by any dictionary errors.
// The first error is then selected and shown.
void TextForm::RefreshErrorList() {
    List->clear();
    const ConnectionRecord& cc = CurrentConnection();
    const QString header = QTime::currentTime().toString(QStringLiteral("HH:mm:ss")) + QStringLiteral(" Server: ") + cc.server;
    QStringList entries{header};
    // Engines without an error dictionary report errors when the statement runs.
    if (!isView(ProcTipo) && ParseHeader() && CurrentDialect().oracleDictionary())
        entries = ReadErrorList(ProcTipo, ProcOwner, ProcName, header);
    List->addItems(entries);
    // A count above 1 means at least one error besides the header.
    if (List->count() > 1) {
        List->setCurrentRow(1);
        errorSelected(List->item(1));
    }
}

// Returns true only when the statement ran and no errors came back. ModoBatch suppresses only the
// compile-error box and the "No errors." box. The version-control, connection, refusal, replace
// and non-view failure boxes still appear.
bool TextForm::Compile(bool ModoBatch) {
    if (TaskOpenWindowIndex() > 0) SaveWindowState(*this);
    // t0 names both copies written below, so they carry the compile's start time rather than its
    // end.
    const QDateTime t0 = QDateTime::currentDateTime();
    ConnectionRecord& cc = CurrentConnection();
    // An existing object under version control must be checked out by the user first. A new object
    // is checked out automatically further down.
    if (cc.versionControlEnabled && !IsNew && !checkedOut_) {
        CurrentDialogs().message(QStringLiteral("Control de Versiones"), QStringLiteral("No puede compilar sin haber hecho Check-OUT"),
                                 MsgIcon::Warning);
        return false;
    }
    List->clear();
    // A remote connection counts as open without a check. A local one needs its connection object
    // open.
    const bool open = cc.remote || (cc.connection && cc.connection->isOpen());
    if (!open) {
        CurrentDialogs().message(QStringLiteral("Database"), QStringLiteral("Connection not open."), MsgIcon::Warning);
        List->addItem(QStringLiteral("\tConnection not open."));
        return false;
    }
    // CREATE OR REPLACE of PL/SQL, and the stored text and error list around it, are Oracle's.
    if (const QString refusal = CurrentDialect().refusal(db::Capability::Compile, QStringLiteral("Compile")); !refusal.isEmpty()) {
        CurrentDialogs().message(QStringLiteral("Compile"), refusal, MsgIcon::Information);
        List->addItem(QLatin1Char('\t') + refusal);
        return false;
    }
    // A file came from no server: only text read from another server is worth the question.
    if (!FromServer.isEmpty() && !FromServer.startsWith(QStringLiteral("File:"), Qt::CaseInsensitive) &&
        FromServer.compare(cc.server, Qt::CaseInsensitive) != 0) {
        const QString text = QStringLiteral("Está conectado a ") + cc.server + QStringLiteral(" pero el objeto") + kCrLf +
                             windowTitle() + kCrLf + QStringLiteral(" fue obtenido de ") + FromServer + kCrLf + kCrLf +
                             QStringLiteral("¿Desea compilar en ") + cc.server + QStringLiteral(" lo obtenido en ") + FromServer +
                             QLatin1Char('?');
        if (CurrentDialogs().message(QStringLiteral("ATENCION: REEMPLAZO"), text, MsgIcon::Warning, MsgButtons::YesNo,
                                     MsgAnswer::No) != MsgAnswer::Yes)
            return false;
    }
    copyMarkToTag();
    BusyOn();
    // Stays empty when the server had no stored text, and is passed that way to the activity row.
    QString serverCopy;
    try {
        // Trailing blank lines go from the window's text too; the caret and scroll stay.
        EditorBuffer& editor = Texto->buffer();
        const QString original = editor.text();
        const QString trimmed = TrimTrailingBlankLines(original);
        if (trimmed != original) {
            // The caret is clamped to the trimmed length: a caret at 120 in text trimmed to 100
            // characters lands at 100.
            const int caret = std::min(editor.selStart(), int(trimmed.size()));
            const int top = editor.firstVisibleLine();
            ModifyTexto(trimmed);
            editor.scrollToLine(top);
            editor.setSelection(caret, 0);
        }
        adoptConnectedUser();
        CompileInput input;
        input.text = trimmed;
        input.owner = ProcOwner;
        // An engine's own catalogue replaces the object itself, keeping the old one on failure.
        const db::Catalog* catalog = cc.remote || !cc.connection ? nullptr : CurrentDialect().catalog();
        // Drop-and-create is requested only when there is neither a catalogue nor CREATE OR
        // REPLACE.
        input.replaceByDrop = !catalog && !CurrentDialect().has(db::Capability::CreateOrReplace);
        // Other engines name schemas differently: the name stays as written.
        input.insertOwner = CurrentDialect().oracleDictionary();
        input.debugFrom = DebugFrom;
        input.debugTo = DebugTo;
        const CompileText build = BuildCompileText(input);
        // ProcName is cleared before the header is read. Text without a recognised header
        // therefore leaves the name empty while the type and owner keep their old values.
        ProcName.clear();
        if (build.header.found) {
            ProcTipo = build.header.type;
            ProcName = build.header.name;
            ProcOwner = build.header.owner;
            MyObjInfo.Tipo = ProcTipo;
            MyObjInfo.Nom = ProcName;
            MyObjInfo.owner = ProcOwner;
            typeChanged();
            recomputeIdentity();
        }
        RefreshCaption();
        if (build.stopped) {
            // Nothing half-assembled reaches the server.
            List->addItem(QStringLiteral("\tMacro \"") + build.undefinedMacro + QStringLiteral("\" Not Defined."));
            BusyOff();
            return false;
        }
        const QString title = ObjectTitle(ProcTipo, ProcOwner, ProcName);
        // When a task notes window exists, the object is added to it; a failure there does not
        // stop the compile.
        if (CommandWindow* notes = WindowCommands().taskNotesWindow) {
            SetCommandArgument(ProcName + QStringLiteral(" (") + ProcTipo + QStringLiteral(", ") + ProcOwner + QLatin1Char(')'));
            IgnoringFailure([notes] { SendToWindow(*notes, kVerbAdd); });
        }
        if (cc.versionControlEnabled) {
            // A new object nobody could check out is not created behind the version control.
            if (IsNew && !checkOut(QStringLiteral("Creación"))) {
                List->addItem(QStringLiteral("\tCHECK-OUT failed: not compiled."));
                BusyOff();
                return false;
            }
            // PRE_COMPILE is not wrapped. If it throws, the outer catch reports the error and
            // nothing is compiled.
            ExecuteSql(VersionControlCall(QStringLiteral("PRE_COMPILE"), ProcTipo, ProcOwner, ProcName, App().userName, machineName()));
        }
        // IsNew is cleared before the statement runs. After a failed first compile, the next one
        // treats the object as existing and, under version control, asks for a check-out.
        IsNew = false;
        // The server's text before this compile, for comparing later.
        if (const StoredText stored = ReadStoredText(ProcName, ProcTipo, ProcOwner); stored.found) {
            serverCopy = t0.toString(kCopyTime) + QLatin1Char('-') +
                         SafeFileName(cc.server + QLatin1Char('-') + title + QStringLiteral(".BASE.txt"));
            // A write failure here throws to the outer catch before anything is compiled.
            if (!WriteDocumentText(TaskPath(serverCopy), stored.text))
                throw RaisedError(5, QStringLiteral("Compile"), QStringLiteral("Error writing file ") + TaskPath(serverCopy));
        }
        ErrorInfo failure;
        std::vector<db::CompileError> compileErrors;
        // sentStatement is what the history records: the rewritten text when the catalogue
        // replaced the prefix, otherwise the built statement.
        QString sentStatement = build.statement;
        if (catalog && build.prefixed) {
            // The bare CREATE goes on the text's first line, so the engine's lines are the window's.
            sentStatement = kBareCreate + build.statement.mid(build.statement.indexOf(QLatin1Char('\n')) + 1);
        }
        QElapsedTimer sent;
        sent.start();
        try {
            if (catalog) {
                db::Connection& c = *cc.connection;
                // Read before compiling, because uncommitted work that was already there decides
                // whether the compile is committed.
                const bool othersPending = c.holdsUncommittedChanges();
                // An engine without owners shows the file's name as one: the object is the file's own.
                compileErrors = catalog->compile(c, ProcTipo.toUpper(), CurrentDialect().owners() ? ProcOwner : QString(), ProcName,
                                                 sentStatement);
                // Compiled code is in force at once unless it joined the user's own pending changes:
                // those are committed or rolled back together, by the user.
                if (compileErrors.empty() && c.inTransaction() && !othersPending && !c.commit())
                    compileErrors.push_back({0, 0, QStringLiteral("Compiled, but not committed: ") + c.errorText()});
            }
            else if (cc.versionControlEnabled)
                ExecuteAsUser(build.statement, VersionControlCompileUser(), VersionControlCompilePassword());
            else
                ExecuteSql(build.statement);
        } catch (const std::exception& e) {
            // Execution errors are kept rather than thrown, so POST_COMPILE, the copies and the
            // history still happen.
            failure = ErrorFromException(e, QStringLiteral("Compile"));
        }
        // The timing covers only the statement (and the commit on the catalogue path), not the
        // copies or the version-control calls.
        const double seconds = double(sent.nsecsElapsed()) / 1e9;
        // After every attempt, successful or not, the object is checked in. POST_COMPILE runs
        // ignoring failure and the flag is cleared, so the next compile needs a new check-out.
        if (cc.versionControlEnabled) {
            IgnoringFailure([&] {
                ExecuteSql(VersionControlCall(QStringLiteral("POST_COMPILE"), ProcTipo, ProcOwner, ProcName, App().userName, machineName()));
            });
            checkedOut_ = false;
            VersionControlLb->setText(QStringLiteral("* Checked-IN *"));
        }
        bool errors = false;
        if (!compileErrors.empty()) {
            errors = true;
            for (const db::CompileError& e : compileErrors) {
                // An error without a line is added as a plain entry with no position to jump to.
                if (e.line <= 0) {
                    List->addItem(QLatin1Char('\t') + e.text);
                    continue;
                }
                int column = e.column;
                if (column > 0 && e.line == 1 && build.prefixed) column = std::max(1, column - int(kBareCreate.size()));
                // Without a column: the token the engine names ("near ..."), else the line's first word.
                if (column <= 0) {
                    // Line numbers are 1-based. The line is taken from the trimmed window text,
                    // whose lines match the engine's because of the rewritten first line.
                    const QString line = trimmed.section(QLatin1Char('\n'), e.line - 1, e.line - 1);
                    // A missing token gives -1, so column becomes 0 and falls through to the first
                    // non-blank character: "   END;" gives column 4.
                    column = NearTokenOffset(e.text, line) + 1;
                    if (column <= 0) {
                        static const QRegularExpression word(QStringLiteral("\\S"));
                        column = int(line.indexOf(word)) + 1;
                    }
                }
                // Entries have the form "line,column<tab>text", the same form the view's "near"
                // entry uses below.
                List->addItem(QStringLiteral("%1,%2\t").arg(e.line).arg(std::max(column, 1)) + e.text);
            }
            List->setCurrentRow(0);
            errorSelected(List->item(0));
            if (!ModoBatch) CurrentDialogs().message(QStringLiteral("Compile"), compileErrors.front().text, MsgIcon::Warning);
            // The first error's text becomes the failure description, so the history row records
            // it.
            failure.description = compileErrors.front().text;
        } else if (failure.isSet()) {
            errors = true;
            // A non-view failure shows the engine's message, plus a hint when the error number
            // matches one of the two constants.
            if (!isView(ProcTipo)) {
                QString message = failure.description;
                if (failure.number == kParamNotOptional)
                    message += kCrLf + QStringLiteral("Elimine caracteres de interrogacion: '?'");
                if (failure.number == kErrorsInCommand)
                    message += kCrLf + QStringLiteral("Verifique no exista la combinacion { } en un comentario. Encomille. (\"{}\")");
                // A remote connection refreshes the list from the dictionary instead of showing a
                // box, and the message entry is still appended after it.
                if (cc.remote)
                    RefreshErrorList();
                else
                    CurrentDialogs().message(QStringLiteral("Compile"), message, MsgIcon::Warning);
                List->addItem(QLatin1Char('\t') + message);
            } else {
                // For views the parse error is shown from the SELECT onward. A negative
                // selectPosition means the whole text is checked from offset 0.
                const int select = build.selectPosition;
                const QString query = select >= 0 ? trimmed.mid(select) : trimmed;
                ShowParseError(query, editor, std::max(0, select));
                List->clear();
                // An engine that says where ("near ...") gets an entry that leads there.
                const int near = !CurrentDialect().oracleDictionary() ? NearTokenOffset(failure.description, query) : -1;
                if (near >= 0) {
                    // For example, a select at 40 and a token at 12 in the query give window
                    // offset 52. The column is 52 minus that line's start, plus 1.
                    const int at = std::max(0, select) + near;
                    const int line = editor.lineFromOffset(at);
                    List->addItem(QStringLiteral("%1,%2\t").arg(line + 1).arg(at - editor.lineStart(line) + 1) +
                                  failure.description);
                    List->setCurrentRow(0);
                    errorSelected(List->item(0));
                } else {
                    List->addItem(QLatin1Char('\t') + failure.description);
                }
            }
        } else {
            // On this path the statement ran, so the window is marked as matching the database,
            // though the dictionary may still list errors.
            SetStatus_EnDB();
            RefreshCaption();
            RefreshErrorList();
            // Errors read from the dictionary after a clean run still make the compile count as
            // failed.
            if (List->count() > 1) {
                errors = true;
                List->setCurrentRow(0);
                NextError(1);
            } else {
                QString message = QStringLiteral("No errors.");
                // The debug range is mentioned only when DebugFrom is below DebugTo.
                if (DebugFrom < DebugTo) message += kCrLf + QStringLiteral("Debug Line %1-%2").arg(DebugFrom).arg(DebugTo);
                if (!ModoBatch) CurrentDialogs().message(QStringLiteral("Norvane"), message, MsgIcon::Information);
                List->addItem(QLatin1Char('\t') + message);
                List->addItem(QLatin1Char('\t') + title);
            }
        }
        // This copy is named after FromServer rather than the current server, and is written
        // whatever the outcome.
        const QString compiledCopy = t0.toString(kCopyTime) + QLatin1Char('-') +
                                     SafeFileName(FromServer + QLatin1Char('-') + title + QStringLiteral(".txt"));
        if (!WriteDocumentText(TaskPath(compiledCopy), Text()))
            throw RaisedError(5, QStringLiteral("Compile"), QStringLiteral("Error writing file ") + TaskPath(compiledCopy));
        // The history keeps what was sent; errors read back from the dictionary count as a failure.
        StatementRun run{sentStatement, cc.server, cc.user, seconds, -1, errors, QString()};
        // An execution failure's text takes priority. Otherwise the row gets List->count(), which
        // includes the header line when the errors came from the dictionary.
        if (failure.isSet()) run.error = failure.description;
        else if (errors) run.error = QString::number(List->count()) + QStringLiteral(" Errors");
        RecordRun(run);
        AddActivity(QDateTime::currentDateTime(), QStringLiteral("Compile"), title,
                    errors ? QString::number(List->count()) + QStringLiteral(" Errors") : QString(), FromServer, compiledCopy,
                    serverCopy);
        // modified_ is set after every compile that reaches this point, whether it failed or not.
        modified_ = true;
        BusyOff();
        Texto->setFocus();
        return !errors;
    } catch (const std::exception& e) {
        ReportError(QStringLiteral("Compile ") + ProcTipo, ErrorFromException(e, QStringLiteral("Compile")));
        SetStatus_EnDB();
        BusyOff();
        return false;
    }
}
