#pragma once
// CMediaType: an AM_MEDIA_TYPE that owns its format block (task memory) and
// its pUnk reference; plus the helpers for AM_MEDIA_TYPEs that live in task
// memory, as pins and enumerators hand them across interfaces.

#include <windows.h>
#include <strmif.h>
#include <vfwmsgs.h>

class CMediaType : public AM_MEDIA_TYPE {
public:
    CMediaType();
    explicit CMediaType(const GUID* majorType);
    // Copies and assignments cannot report running out of memory: they leave
    // an empty type then. Use Set() where that must be told apart.
    CMediaType(const AM_MEDIA_TYPE& other);
    CMediaType(const CMediaType& other);
    ~CMediaType();

    CMediaType& operator=(const AM_MEDIA_TYPE& other);
    CMediaType& operator=(const CMediaType& other);
    // Same major type, subtype, format type and format bytes.
    bool operator==(const CMediaType& other) const;
    bool operator!=(const CMediaType& other) const { return !(*this == other); }

    // Deep copy; E_OUTOFMEMORY leaves this type reset.
    HRESULT Set(const AM_MEDIA_TYPE& other);
    // Back to the empty type: no format, any major type.
    void InitMediaType();
    bool IsValid() const { return !IsEqualGUID(majortype, GUID_NULL); }

    const GUID* Type() const { return &majortype; }
    void SetType(const GUID* type) { majortype = *type; }
    const GUID* Subtype() const { return &subtype; }
    void SetSubtype(const GUID* type) { subtype = *type; }
    const GUID* FormatType() const { return &formattype; }
    void SetFormatType(const GUID* type) { formattype = *type; }

    bool IsFixedSize() const { return bFixedSizeSamples != FALSE; }
    bool IsTemporalCompressed() const { return bTemporalCompression != FALSE; }
    ULONG GetSampleSize() const { return IsFixedSize() ? lSampleSize : 0; }
    void SetSampleSize(ULONG size);
    void SetVariableSize() { bFixedSizeSamples = FALSE; }
    void SetTemporalCompression(BOOL compressed) { bTemporalCompression = compressed; }

    BYTE* Format() const { return pbFormat; }
    ULONG FormatLength() const { return cbFormat; }
    // Copies the block in; false when out of memory (the old block is kept).
    bool SetFormat(const BYTE* format, ULONG length);
    // A block of the given length, old contents kept up to that length;
    // null when out of memory (the old block is kept). Length 0 empties it.
    BYTE* ReallocFormatBuffer(ULONG length) { return ResizeFormatBuffer(length, true); }
    // The same, contents undefined.
    BYTE* AllocFormatBuffer(ULONG length) { return ResizeFormatBuffer(length, false); }
    void ResetFormatBuffer();

    // GUID_NULL in this type's major type, subtype or format type matches
    // anything; the format block only counts when the format type is given.
    bool MatchesPartial(const CMediaType* partial) const;
    bool IsPartiallySpecified() const;

private:
    BYTE* ResizeFormatBuffer(ULONG length, bool keepContents);
};

// Frees what the type owns (format block, pUnk) and leaves it empty.
void FreeMediaType(AM_MEDIA_TYPE& type);
// Frees a CreateMediaType result: its contents and the structure.
void DeleteMediaType(AM_MEDIA_TYPE* type);
// A deep copy in task memory, null when out of memory.
AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* source);
// Deep copy into an empty target; E_OUTOFMEMORY leaves target without format.
HRESULT CopyMediaType(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE* source);
