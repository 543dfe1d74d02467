#pragma once
// Containers: non-visual components that own a list of items and store
// them in a stream (a count, an optional index of item positions, then
// each item's header and payload); the item base with its header.
#include <QIODevice>
#include <QList>
#include <functional>

#include "widgets/VCBaseController.h"
#include "widgets/VCProcs.h"

class TVCCustomContainer;

class TVCListItem : public TVCCustomComponent {
    Q_OBJECT
    VC_CLASS(TVCListItem)
public:
    explicit TVCListItem(QObject *AOwner = nullptr);

    QString Description;
    quint16 Ident = 0;
    bool ItemCompressed = false;

    virtual void ClearData() {}
    virtual bool IsDataEmpty() const { return false; }
    // Header and payload.
    virtual void ReadItemData(QIODevice &Stream);
    virtual void WriteItemData(QIODevice &Stream);
    virtual quint8 ItemFlags() const;

    void WriteItemHeader(QIODevice &Stream);
    // Answers the flags read.
    quint8 ReadItemHeader(QIODevice &Stream);

    void NotifyChange() override;
    void CopyItemBase(const TVCListItem &Other);
    TVCCustomContainer *Container() const;

protected:
    virtual void ReadPayload(QIODevice &Stream, quint8 Flags) {}
    virtual void WritePayload(QIODevice &Stream) {}
};

// Where a bitmap item finds an empty bitmap's picture: 0 nowhere, 1 a
// container file, 2 the program's resources, 3 a library (none here),
// 4 a bitmap file.
class TVCCustomContainer : public TVCBaseController {
    Q_OBJECT
    VC_CLASS(TVCCustomContainer)
public:
    using ItemFactory = std::function<TVCListItem *(QObject *owner)>;

    explicit TVCCustomContainer(QObject *AOwner = nullptr);
    ~TVCCustomContainer() override;

    bool DefaultCompressed = false;
    quint8 ListKind() const { return FListKind; }
    quint8 SourceKind = 0;
    TVCPathPrefix SourcePrefix = ppProgram;
    QString SourceFile;

    virtual int ItemCount() const { return int(FItemList.size()); }
    virtual bool NoItems() const { return FItemList.isEmpty(); }
    // Raises EListError for an index out of range.
    virtual TVCListItem *ItemAt(int Index) const;
    virtual void ReadItems(QIODevice &Stream, bool WithIndex);
    virtual void WriteItems(QIODevice &Stream, bool WithIndex);

    int AddItem(TVCListItem *Item);
    void ClearItems();
    void AddCopies(const TVCCustomContainer *Source);
    void Assign(const TVCPersistent *Source) override;
    QList<TVCListItem *> GetChildren() const { return FItemList; }

protected:
    TVCListItem *newItem() { return FItemClass(this); }
    ItemFactory FItemClass;
    quint8 FListKind = 0;
    QList<TVCListItem *> FItemList;
};

// Container files: a signature (a length byte 8, the seven characters of
// the kind's signature and a zero byte), then the container stream with
// its index.
QByteArray ContainerSignature(int Kind);
QString KindExtension(int Kind, bool WithDot);
// Reads the signature and the index of a container file; raises when the
// signature is not that of ExpectedKind, or the file is short or damaged.
QList<qint32> ReadContainerIndex(QIODevice &File, int ExpectedKind, const QString &FileName);
// Writes a container file of the container's kind.
void WriteContainerFile(QIODevice &File, TVCCustomContainer &Container);
