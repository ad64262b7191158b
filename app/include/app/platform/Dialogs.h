// Message boxes of the main window: warnings captioned "Warning", completion
// messages captioned "Message", the error box for failed actions and the
// about box. Every box has one OK button; only the error box has an icon.
#pragma once

#include <QString>

class QWidget;

namespace korvale::app {

/// Caption of the error box (the program's own name).
inline constexpr const char* ErrorCaption = "Korvale";

/// Modal box with one OK button and no icon; owner may be null.
void ShowPlainBox(QWidget* owner, const QString& caption, const QString& text);
/// ShowPlainBox captioned "Warning".
void ShowWarning(QWidget* owner, const QString& text);
/// ShowPlainBox captioned "Message".
void ShowMessage(QWidget* owner, const QString& text);
/// The error box: critical icon, one OK button, owned by the active window.
void ShowErrorBox(const QString& text);

}  // namespace korvale::app
