/*
 * Shows the working directory as a tree in a flat list: the root and the ancestors first, then the
 * directory itself, then its immediate subdirectories. Each row carries its full path and its
 * level as item data. Opening an entry changes the process's working directory and then rebuilds
 * the rows from it, so the two agree. A rebuild ends with DirectoryChanged, which the main window
 * uses to keep the drive box in step. The free functions fill that box with the mounted volumes
 * and select the one that holds a directory.
 */
#include "app/DirectoryList.h"

#include <stdexcept>

#include <QDir>
#include <QKeyEvent>
#include <QSignalBlocker>
#include <QStorageInfo>
#include <QStyle>
#include <QStyledItemDelegate>

#include "app/platform/RunGuarded.h"

namespace korvale::app {

namespace {

constexpr int ItemHeight = 16;
constexpr int IndentStep = 10;  // pixels per level of the tree
constexpr int LevelRole = Qt::UserRole + 1;

// Draws each entry shifted right by its level, so the list reads as a tree.
class IndentDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        QStyleOptionViewItem shifted(option);
        // Only the left edge moves: an entry at level 3 starts 30 pixels further right and is 30
        // pixels narrower.
        shifted.rect.setLeft(option.rect.left() + IndentStep * index.data(LevelRole).toInt());
        QStyledItemDelegate::paint(painter, shifted, index);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setWidth(size.width() + IndentStep * index.data(LevelRole).toInt());
        size.setHeight(ItemHeight);
        return size;
    }
};

}  // namespace

DirectoryList::DirectoryList(QWidget* parent) : QListWidget(parent)
{
    // A view does not own its delegate, so the parent given here is what deletes it.
    setItemDelegate(new IndentDelegate(this));
    setUniformItemSizes(true);
    setIconSize(QSize(ItemHeight - 2, ItemHeight - 2));
    setSelectionMode(QAbstractItemView::SingleSelection);
    Rebuild();
}

QString DirectoryList::EntryPath(const QListWidgetItem* item)
{
    return item ? item->data(Qt::UserRole).toString() : QString();
}

void DirectoryList::SetDirectory(const QString& dir)
{
    if (dir.isEmpty()) return;
    // Unreadable directories are refused before the process moves into them. On either failure the
    // working directory and the rows stay as they were.
    if (!QDir(dir).isReadable() || !QDir::setCurrent(dir))
        throw std::runtime_error(CannotOpenDirectoryText(dir).toStdString());
    Rebuild();
}

// EntryPath returns a copy, so the path outlives the item, which Rebuild deletes.
void DirectoryList::OpenEntry(const QListWidgetItem* item) { SetDirectory(EntryPath(item)); }

void DirectoryList::Rebuild()
{
    const QString current = QDir::currentPath();
    clear();

    QStringList chain;  // the directory and its ancestors, root last
    for (QDir dir(current);;) {
        // For /home/data the chain becomes /home/data, /home, /. It also ends where cdUp fails, so
        // it holds at least the directory itself.
        chain.append(dir.absolutePath());
        if (dir.isRoot() || !dir.cdUp()) break;
    }

    const QIcon openIcon = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closedIcon = style()->standardIcon(QStyle::SP_DirClosedIcon);
    int level = 0;
    QListWidgetItem* currentItem = nullptr;
    // Walked backwards, that chain gets levels 0, 1 and 2. Afterwards level is 3, the
    // subdirectories' level, and currentItem is the directory's own entry.
    for (auto it = chain.crbegin(); it != chain.crend(); ++it, ++level) {
        const QDir dir(*it);
        // The root has no directory name, so its path is shown.
        const QString text = dir.isRoot() ? QDir::toNativeSeparators(*it) : dir.dirName();
        auto* item = new QListWidgetItem(openIcon, text, this);
        item->setData(Qt::UserRole, *it);
        item->setData(LevelRole, level);
        currentItem = item;
    }

    const QDir here(current);
    const QStringList subdirectories =
        here.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QString& name : subdirectories) {
        auto* item = new QListWidgetItem(closedIcon, name, this);
        item->setData(Qt::UserRole, here.absoluteFilePath(name));
        item->setData(LevelRole, level);
    }

    // Must come before ScrollHome, which scrolls to the current item.
    setCurrentItem(currentItem);
    ScrollHome();
    m_directory = current;
    emit DirectoryChanged(current);
}

void DirectoryList::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentItem()) {
        RunGuarded([this] { OpenEntry(currentItem()); });
        return;
    }
    QListWidget::keyPressEvent(event);
}

void DirectoryList::showEvent(QShowEvent* event)
{
    QListWidget::showEvent(event);
    if (m_scrollHomePending) ScrollHome();
}

// The root and the ancestors stay in sight above the directory's entry; only
// a chain longer than the list is high scrolls its upper part away. A hidden
// list has no final height yet, so it scrolls when it is shown.
void DirectoryList::ScrollHome()
{
    m_scrollHomePending = !isVisible();
    if (m_scrollHomePending) return;
    // From the top, EnsureVisible scrolls no further than the entry needs.
    scrollToTop();
    if (QListWidgetItem* item = currentItem()) scrollToItem(item, EnsureVisible);
}

void FillVolumes(QComboBox* box)
{
    const QSignalBlocker blocker(box);
    box->clear();
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (!volume.isValid() || !volume.isReady()) continue;
        const QString root = volume.rootPath();
        QString text = QDir::toNativeSeparators(root);
        const QString name = volume.name();
        if (!name.isEmpty() && name != root) text += QStringLiteral(" [%1]").arg(name);
        // The data keeps the root as QStorageInfo spells it, because SelectVolumeOf searches for
        // that spelling, not for the text shown.
        box->addItem(text, root);
    }
}

void SelectVolumeOf(QComboBox* box, const QString& dir)
{
    const QString root = QStorageInfo(dir).rootPath();
    const QSignalBlocker blocker(box);
    // A volume missing from the box gives -1, which leaves nothing selected.
    box->setCurrentIndex(box->findData(root));
}

QString CannotOpenDirectoryText(const QString& dir)
{
    return QStringLiteral("ディレクトリを開けません: ") + QDir::toNativeSeparators(dir);
}

}  // namespace korvale::app
