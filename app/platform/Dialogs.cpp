/*
 * The plain and the error boxes all end in ShowBox, which builds the box on the stack and blocks
 * in exec until the user closes it, so a caller continues only after the message is dismissed.
 */
#include "app/platform/Dialogs.h"

#include <QApplication>
#include <QMessageBox>

namespace korvale::app {

namespace {
void ShowBox(QWidget* owner, QMessageBox::Icon icon, const QString& caption, const QString& text)
{
    QMessageBox box(icon, caption, text, QMessageBox::Ok, owner);
    box.setAccessibleName(caption);
    box.exec();
}
}  // namespace

void ShowPlainBox(QWidget* owner, const QString& caption, const QString& text)
{
    ShowBox(owner, QMessageBox::NoIcon, caption, text);
}

void ShowWarning(QWidget* owner, const QString& text)
{
    ShowPlainBox(owner, QStringLiteral("Warning"), text);
}

void ShowMessage(QWidget* owner, const QString& text)
{
    ShowPlainBox(owner, QStringLiteral("Message"), text);
}

void ShowErrorBox(const QString& text)
{
    // With none of the program's windows active, activeWindow gives null and the box opens without
    // a parent.
    ShowBox(QApplication::activeWindow(), QMessageBox::Critical, QString::fromUtf8(ErrorCaption), text);
}

}  // namespace korvale::app
