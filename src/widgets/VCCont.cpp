/*
 * Bundles a bitmap, image, string and wave list whose changes are all reported to the container,
 * and translates references to the global container's two picture lists to and from short texts.
 * Writing and reading are symmetric only for those two lists; other lists are stored as an empty
 * text and come back as nullptr.
 */
#include "widgets/VCCont.h"

#include "widgets/VCStreamUtils.h"

TVCContainer *GlobalContainer = nullptr;

TVCContainer::TVCContainer(QObject *AOwner)
    : TVCBaseController(AOwner), FBitmaps(new TVCBitmapList(this)), FImages(new TVCImageList(this)),
      FStringItems(new TVCStringList(this)), FWaves(new TVCWaveList(this))
{
    // The casts give the four pointers the common type that the braced list needs.
    for (TVCCustomContainer *l : {static_cast<TVCCustomContainer *>(FBitmaps), static_cast<TVCCustomContainer *>(FImages),
                                  static_cast<TVCCustomContainer *>(FStringItems), static_cast<TVCCustomContainer *>(FWaves)})
        l->OnChange = ChildChangedCallback();
}

TVCContainer::~TVCContainer()
{
    // The callbacks are detached before anything is deleted, so a list changing during its own
    // destruction cannot call into the half-destroyed container. The string list needs this too,
    // as it outlives this destructor body.
    FBitmaps->OnChange = nullptr;
    FImages->OnChange = nullptr;
    FStringItems->OnChange = nullptr;
    FWaves->OnChange = nullptr;
    delete FBitmaps;
    delete FImages;
    delete FWaves;
    // The string lists go with the owned components.
}

void TVCContainer::ChildChanged(TVCPersistent *Sender)
{
    // Nothing runs at design time here, so no list is mirrored into the
    // global container.
    TVCBaseController::ChildChanged(Sender);
}

bool IsListAssigned(const TVCCustomImageList *List) { return List != nullptr; }

bool IsGlobalList(const TVCCustomImageList *List)
{
    if (!List || !GlobalContainer) return false;
    return List == GlobalContainer->Bitmaps() || List == GlobalContainer->Images();
}

void WriteListReference(QIODevice &Writer, const TVCCustomImageList *List)
{
    QString text;
    if (GlobalContainer && List == GlobalContainer->Bitmaps()) text = QStringLiteral("VCBML30");
    else if (GlobalContainer && List == GlobalContainer->Images()) text = QStringLiteral("VCIML30");
    // Written even when empty, so the reader finds one text for each reference and stays in step.
    WriteShortText(Writer, text);
}

TVCCustomImageList *ListFromReference(const QString &Text)
{
    // References resolve only while the global container exists, so forms must be read within its
    // lifetime.
    if (!GlobalContainer) return nullptr;
    if (Text == QStringLiteral("VCBML30")) return GlobalContainer->Bitmaps();
    if (Text == QStringLiteral("VCIML30")) return GlobalContainer->Images();
    return nullptr;
}

TVCCustomImageList *ReadListReference(QIODevice &Reader) { return ListFromReference(ReadShortText(Reader)); }
