/*
 * Hosts a document tree that fills the panel and passes the panel's calls through to it: the
 * notify sink, the file-transfer service, edit mode, refresh, upload, language and skin. The
 * service also receives the tree as its document-list sink. The panel itself only paints the skin
 * background, the two edge bitmaps and a one-pixel border, and keeps the tree and its skin scroll
 * bars fitted to the panel's size.
 */
#include "client/panels/DlgFileList.h"

#include <QPainter>

#include "client/panels/DocTreeCtrl.h"
#include "common/ui/SkinInfo.h"
#include "common/ui/SkinScrollFrame.h"
#include "common/ui/UiDraw.h"
#include "whiteboard/IFileTrsMgr.h"

namespace {
constexpr int kTreeBitmap = 133, kTopEdgeBitmap = 341, kBottomEdgeBitmap = 342;
constexpr int kEdgeWidth = 205, kTopEdgeHeight = 8;
}  // namespace

CDlgFileList::CDlgFileList(DWORD roomId, QWidget* parent)
    : CPanelWindow(kDialogId, parent), m_roomId(roomId), m_tree(new CDocTreeCtrl(this))
{
    LoadBitmaps();
}

void CDlgFileList::LoadBitmaps()
{
    m_treeBitmap = LoadSkinBitmap(kTreeBitmap);
    m_topEdge = LoadSkinBitmap(kTopEdgeBitmap);
    m_bottomEdge = LoadSkinBitmap(kBottomEdgeBitmap);
}

void CDlgFileList::SetNotify(IFileListNotify* notify)
{
    m_tree->SetNotify(notify);
}

void CDlgFileList::SetFileTrsMgr(IFileTrsMgr* service)
{
    m_tree->SetFileTrsMgr(service);
    // A null service is still handed to the tree, but no sink is registered with it.
    if (service)
        service->SetDocListSink(m_tree);
}

void CDlgFileList::EnableEdit(BOOL edit, BOOL refresh)
{
    m_tree->SetEditable(edit, refresh);
}

BOOL CDlgFileList::CanEdit() const
{
    return m_tree->IsEditable();
}

void CDlgFileList::Refresh()
{
    m_tree->Refresh();
}

void CDlgFileList::OpenFileAndUpload()
{
    const std::string path = CDocTreeCtrl::ChooseDocument(this);
    // An empty path, where nothing was chosen, uploads nothing.
    if (!path.empty())
        m_tree->UploadFile(path.c_str(), FALSE);
}

void CDlgFileList::UpdateLanguage()
{
    m_tree->UpdateLanguage();
}

void CDlgFileList::UpdateSkin()
{
    // The bitmaps are reloaded first so that the scroll bars below get the new skin's tree bitmap.
    LoadBitmaps();
    m_tree->UpdateSkin();
    SetSkinScrollBitmap(m_tree, m_treeBitmap);
    update();
}

void CDlgFileList::resizeEvent(QResizeEvent*)
{
    const int w = width(), h = height();
    // The scroll bars are attached once, on the first resize, after the tree has its first
    // geometry; later resizes only move them. The inset is 6 at the sides, 5 at the top and 3 at
    // the bottom: a 200x300 panel gives a 188x292 tree at (6,5).
    if (!m_scrollBarsAttached) {
        m_tree->setGeometry(6, 5, w - 12, h - 8);
        AttachSkinScrollBars(m_tree, m_treeBitmap);
        m_scrollBarsAttached = true;
    }
    PlaceSkinScrollBars(m_tree, QRect(6, 5, w - 12, h - 8));
}

void CDlgFileList::paintEvent(QPaintEvent* event)
{
    // Without a bottom edge the base panel paints instead, while the top edge is optional. The
    // bottom edge sits on the panel's bottom at its own height, and both edges are cut to 205
    // pixels wide.
    if (m_bottomEdge.isNull()) {
        CPanelWindow::paintEvent(event);
        return;
    }
    const int h = height();
    QPainter painter(this);
    painter.fillRect(rect(), ToQColor(g_SkinInfo.crBack));
    if (!m_topEdge.isNull())
        painter.drawImage(QRect(0, 0, kEdgeWidth, kTopEdgeHeight), m_topEdge, QRect(0, 0, kEdgeWidth, kTopEdgeHeight));
    painter.drawImage(QRect(0, h - m_bottomEdge.height(), kEdgeWidth, m_bottomEdge.height()), m_bottomEdge,
                      QRect(0, 0, kEdgeWidth, m_bottomEdge.height()));
    painter.setPen(ToQColor(g_SkinInfo.crLine));
    // Shrunk by one pixel so that the border's right and bottom lines stay inside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
