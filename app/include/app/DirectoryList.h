// The search pane's directory list and volume box: the list shows the working
// directory with its ancestors (root first) and its subdirectories, and keeps
// the process's working directory equal to the directory it shows.
#pragma once

#include <QComboBox>
#include <QListWidget>
#include <QString>

namespace korvale::app {

class DirectoryList : public QListWidget {
    Q_OBJECT
public:
    explicit DirectoryList(QWidget* parent = nullptr);

    /// The directory shown, which is the working directory.
    QString Directory() const { return m_directory; }

    /// Makes dir the working directory and shows it. When it cannot be entered
    /// nothing changes and std::runtime_error says so.
    void SetDirectory(const QString& dir);

    /// Full path of an entry: the directory it stands for.
    static QString EntryPath(const QListWidgetItem* item);

    /// Opens an entry as SetDirectory does.
    void OpenEntry(const QListWidgetItem* item);

    /// Shows the working directory again (after it changed behind the list),
    /// scrolled as near to its top as keeps the directory's entry in sight.
    void Rebuild();

signals:
    void DirectoryChanged(const QString& dir);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void ScrollHome();

    QString m_directory;
    bool m_scrollHomePending = false;
};

/// Fills the box with the mounted file systems (the drives on Windows); each
/// item holds its root path as user data.
void FillVolumes(QComboBox* box);

/// Selects the item of the file system that holds dir, without signals.
void SelectVolumeOf(QComboBox* box, const QString& dir);

/// "ディレクトリを開けません: " and the directory in native separators.
QString CannotOpenDirectoryText(const QString& dir);

}  // namespace korvale::app
