#pragma once
// Shared test fixtures: a fresh data and config folder per test, and scripted dialogs.
#include "foundation/dialogs.h"
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

// Failures show texts as text, not as arrays of characters.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

// Points KELVORA_DATA and KELVORA_CONFIG at new temporary folders, resets the process-wide
// context to them and installs ScriptedDialogs; undoes all of it on teardown.
class DataFolderTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    QString dataPath(const QString& name) const;
    QString dataDir() const { return data_->path(); }
    QString configDir() const { return config_->path(); }
    ScriptedDialogs dialogs;

private:
    std::unique_ptr<QTemporaryDir> data_;
    std::unique_ptr<QTemporaryDir> config_;
};

// Whole file as bytes ("" when missing).
QByteArray ReadBytes(const QString& path);
void WriteBytes(const QString& path, const QByteArray& bytes);
// The permission bits of a file or folder (0700...), -1 when it does not exist.
int FileMode(const QString& path);

class QWidget;
// With KELVORA_SCREENSHOT_DIR set (scripts/screenshots.sh takes the README's pictures of
// windows that need a server we do not have), the widget as drawn, saved there as name.png.
void SaveScreenshotIfAsked(QWidget* widget, const QString& name);

// The text of a PDF file as pdftotext -layout reads it: one page (1-based) or, with 0, all of
// them; "" when the file cannot be read.
QString PdfText(const QString& path, int page = 0);
// The pages of a PDF file (pdfinfo); 0 when it cannot be read.
int PdfPageCount(const QString& path);
