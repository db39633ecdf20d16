#pragma once
// The source window's compile: the statement built from the edited text (owner put in front of
// the name, CREATE prefix, debug instrumentation, text macros), the error list read back from
// the dictionary, the cursor moved to an error, and the version-control calls.
#include "editor/source_header.h"
#include <QString>
#include <QStringList>

class EditorBuffer;

// A text preallocated with blanks (text length + 4096), written in place: each line is put at
// the used position followed by LF, and 4096 more blanks are added when fewer than 512 remain.
class CompileBuffer {
public:
    void prepare(qsizetype textLength);
    void appendLine(QStringView line);
    // The first used + 1 characters: the text ends with LF and one blank.
    QString statement() const;
    qsizetype used() const { return used_; }
    qsizetype capacity() const { return buffer_.size(); }
    void clear();

private:
    QString buffer_;
    qsizetype used_ = 0;
};

struct CompileInput {
    QString text;            // the window's text, trailing blank lines removed
    QString owner;           // the window's owner
    bool insertOwner = true; // put the owner in front of an unqualified name in the header
    bool replaceByDrop = false; // DROP ... IF EXISTS + "CREATE " instead of "CREATE OR REPLACE "
    int debugFrom = 0;       // debug line range (lines from 0); from < n <= to instruments
    int debugTo = 0;
};

struct CompileText {
    QString statement;       // what is executed
    SourceHeader header;     // the header found while building
    bool prefixed = false;
    int selectPosition = -1; // first "select" in the first 4096 characters; -1: none
    bool stopped = false;    // a macro was used but not defined: the text ends at that line
    QString undefinedMacro;
};

// The statement of a compile: the prefix (none when the text's first word of code is CREATE),
// then each line of the text followed by LF. The undefined-macro box is shown here; a stopped
// build must not be executed, its text ends at the line that names the macro.
CompileText BuildCompileText(const CompileInput& input);
// The text without its trailing lines that hold only blanks, tabs, CR and LF.
QString TrimTrailingBlankLines(const QString& text);

// The error list: the header entry, then line + "," + position + TAB + text per error read
// from the dictionary (either form, as UseSysObj says); "Error recuperando lista de errores"
// after the header when the query fails (the failure itself is shown as every dictionary
// look-up shows it) and, without a query, when no owner is known. Views and texts without a
// name get the header only.
QStringList ReadErrorList(const QString& type, const QString& owner, const QString& name, const QString& headerEntry);
// Moves the cursor to the error of a list entry and selects the word there (or 5 characters
// around the cursor when the word is 2 characters or fewer); false when the entry has no
// position. Trigger errors count from the trigger's "Begin" line.
bool GoToError(EditorBuffer& editor, const QString& entry, const QString& type);

// The version-control package's procedures.
inline const QString kCheckOutProcedure = QStringLiteral("CHECK_OUT");
inline const QString kPreCompileProcedure = QStringLiteral("PRE_COMPILE");
inline const QString kPostCompileProcedure = QStringLiteral("POST_COMPILE");
inline const QString kReleaseProcedure = QStringLiteral("SIN_CAMBIOS");
// "Begin ZORPA.PA_SYS_DESA_UTILS." + procedure + "('TYPE','OWNER','NAME','user','machine'[,'reason']); End;"
// Type, owner and name are upper-cased; every value has its quotes doubled. The reason is
// given to CHECK_OUT only.
QString VersionControlCall(const QString& procedure, const QString& type, const QString& owner, const QString& name,
                           const QString& user, const QString& machine, const QString* reason = nullptr);
// The version-control compile user and its password: settings in UserSettings, section
// Options, with the defaults the version-control package was installed with.
inline const QString kVersionControlCompileSection = QStringLiteral("Options");
inline const QString kVersionControlCompileUserKey = QStringLiteral("Version Control Compile User");
inline const QString kVersionControlCompilePasswordKey = QStringLiteral("Version Control Compile Password");
inline const QString kDefaultVersionControlCompileUser = QStringLiteral("ZORPADESA_COMPILE");
inline const QString kDefaultVersionControlCompilePassword = QStringLiteral("tuvbokwrhn4271");
QString VersionControlCompileUser();
QString VersionControlCompilePassword();
