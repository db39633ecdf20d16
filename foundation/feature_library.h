#pragma once
// Libraries that only some windows need (the desktop secret store and its D-Bus client, ...)
// are built as libraries of their own and opened on first use, so that every start of the
// program does not pay for loading them. Each is looked up in lib/kelvora beside the program's
// folder (build/lib/kelvora in the build tree, /usr/lib/kelvora when installed), never on a
// search path that the environment could change.
#include <QString>
#include <QStringList>

// The folders searched, in order, for a program in programFolder.
QStringList FeatureLibraryFolders(const QString& programFolder);

// The C entry point `entry` of lib<library>.so, the library opened once and kept for the run.
// Null when it cannot be found or opened, or lacks the entry; *error then says which and why.
void* FeatureEntry(const QString& library, const char* entry, QString* error);
