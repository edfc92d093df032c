// mui: Group.mui. Children in a row, a column or a grid (MUIA_Group_Columns
// or _Rows: row-major), laid out from their minimum and maximum sizes and
// weights; page mode shows one child at a time. Sets are forwarded to the
// children unless the list says MUIA_Group_Forward FALSE.
//
// Sizes: along the group's direction the children's sizes add up (with the
// spacing); across it a row or column takes the largest minimum and, in a
// plain row or column, the largest maximum (smaller children are centred). A
// grid's row or column is as tall or wide as its most limited child allows,
// so a fixed-height scroll bar keeps its row fixed. Space beyond the minimums
// goes to the children by weight, none past a child's maximum. SameWidth
// (SameHeight) gives every child the largest minimum and the smallest
// maximum that is not below it, so equal weights share out equally.
//
// Besides the array the layout works on, the members hang in a MinList for
// MUIA_Group_ChildList and the layout hooks; both change together.
#include "mui/mui_internal.h"

#include <cstring>

namespace {

// The node must stay the first member: the code casts between MinNode and MemberNode pointers and
// hands the node's address to FreeVec as the start of the block.
struct MemberNode {
    MinNode node;
    Object *obj;
};

struct GroupData {
    // The order of this array decides the layout: a child's index gives its grid cell, or its page
    // number in page mode.
    ChildList children;
    MinList members;
    bool horiz;
    // When both are set, columns wins, because GridShape tests it first.
    ULONG columns, rows;  // 0: not a grid
    WORD hspacing, vspacing;
    bool pageMode;
    // An index into children. It is kept below the child count, and is 0 for an empty group.
    ULONG activePage;
    bool sameWidth, sameHeight;
    // While this is above 0, adding and removing members changes the lists but starts no new
    // layout; the last ExitChange does that once for the whole batch.
    ULONG changing;  // InitChange depth
    // When set, the hook replaces both the size calculation in GroupMinMax and the placing in
    // GroupLayout, so the grid and its weights are not used.
    Hook *layoutHook;
};

// Returns false with the list untouched when there is no memory, so the caller can take the child
// out of the array again and keep the two in step.
bool AddMemberNode(GroupData *gd, Object *obj)
{
    auto *n = static_cast<MemberNode *>(AllocVec(sizeof(MemberNode), MEMF_CLEAR));
    if (!n)
        return false;
    n->obj = obj;
    AddTailMinList(&gd->members, &n->node);
    return true;
}

void RemMemberNode(GroupData *gd, Object *obj)
{
    // The list's tail sentinel has a null mln_Succ, which ends the walk; on an empty list the head
    // is already that sentinel.
    for (MinNode *n = gd->members.mlh_Head; n->mln_Succ; n = n->mln_Succ) {
        if (reinterpret_cast<MemberNode *>(n)->obj == obj) {
            // Unlink first, then free, then return at once: going on with the loop would read
            // mln_Succ from freed memory.
            RemoveMinNode(n);
            FreeVec(n);
            return;
        }
    }
}

void FreeMemberNodes(GroupData *gd)
{
    // Frees the nodes alone; the objects they point to are disposed of separately.
    while (MinNode *n = RemHeadMinList(&gd->members))
        FreeVec(n);
}

// INST_DATA is plain pointer arithmetic and checks nothing, so the object must be known to be a
// group. MuiChildrenOf asks IsGroup first for that reason.
GroupData *GroupOf(Object *obj) { return static_cast<GroupData *>(INST_DATA(MuiClassSet().group, obj)); }

bool IsGroup(Object *obj) { return obj && MuiIsA(obj, MuiClassSet().group); }

// The grid a group lays its children in.
void GridShape(const GroupData *gd, ULONG *cols, ULONG *rows)
{
    // Rounds up so that a partly filled last row counts: 5 children in 2 columns give (5 + 1) / 2
    // = 3 rows. Page mode comes first and is one cell whatever else is set. Outside page mode an
    // empty group gets a zero dimension, which Tracks reports as not ok.
    ULONG n = gd->children.count;
    if (gd->pageMode) {
        *cols = *rows = 1;
    } else if (gd->columns > 0) {
        *cols = gd->columns;
        *rows = (n + gd->columns - 1) / gd->columns;
    } else if (gd->rows > 0) {
        *rows = gd->rows;
        *cols = (n + gd->rows - 1) / gd->rows;
    } else if (gd->horiz) {
        *cols = n;
        *rows = 1;
    } else {
        *cols = 1;
        *rows = n;
    }
}

// The first four values come from BuildTracks; size stays 0 until Distribute fills it in, which
// happens for a layout but not for a size query.
struct Track {
    LONG min, max, def, weight, size;
};

// Tracks (columns or rows) of the grid from the children's min/max/def.
void BuildTracks(const GroupData *gd, bool columns, Track *tracks, ULONG count, ULONG cols, bool plainAcross)
{
    // A maximum of -1 means that no child has been seen yet, so the first one sets the limit
    // instead of being compared with 0. A track that no child falls into ends up with 0 for its
    // minimum and maximum.
    for (ULONG i = 0; i < count; ++i)
        tracks[i] = {0, -1, 0, 0, 0};
    for (ULONG c = 0; c < gd->children.count; ++c) {
        AreaData *ad = MuiAreaOf(gd->children.items[c]);
        if (!ad)
            continue;
        // Row-major cells: with 2 columns, child 3 is in column 3 % 2 = 1 and row 3 / 2 = 1. In
        // page mode the children share cell 0, so the group is sized for its largest page and not
        // just the active one.
        ULONG index = gd->pageMode ? 0 : columns ? c % cols : c / cols;
        if (index >= count)
            continue;
        const MUI_MinMax &mm = ad->mad.mad_MinMax;
        LONG mn = columns ? mm.MinWidth : mm.MinHeight;
        LONG mx = columns ? mm.MaxWidth : mm.MaxHeight;
        LONG df = columns ? mm.DefWidth : mm.DefHeight;
        LONG w = columns ? ad->horizWeight : ad->vertWeight;
        Track &t = tracks[index];
        t.min = mn > t.min ? mn : t.min;
        t.def = df > t.def ? df : t.def;
        // With maximum heights of 20 and 100, a plain row or a page group gets 100 and the smaller
        // child is centred later, while a grid row gets 20.
        if (t.max < 0)
            t.max = mx;
        else if (plainAcross || gd->pageMode)
            t.max = mx > t.max ? mx : t.max;
        else
            t.max = mx < t.max ? mx : t.max;
        // One heavy child is enough to make its whole track heavy: weights 50 and 100 in the same
        // column give 100.
        t.weight = w > t.weight ? w : t.weight;
    }
    for (ULONG i = 0; i < count; ++i) {
        Track &t = tracks[i];
        // The minimum wins a conflict: if one child in a grid row needs 30 and another allows at
        // most 20, the row is fixed at 30. The default is then brought inside this range, so min
        // <= def <= max holds afterwards.
        if (t.max < t.min)
            t.max = t.min;
        if (t.def < t.min)
            t.def = t.min;
        if (t.def > t.max)
            t.def = t.max;
    }
}

// The grid of one layout or size query, built from the children's sizes: on
// the stack for the usual groups, from memory for long ones. ok() is false
// for an empty grid or when the memory is not there.
struct Tracks {
    Track local[2][32];
    Track *cols = nullptr, *rows = nullptr;
    ULONG ncols = 0, nrows = 0;
    APTR block = nullptr;
    // Builds the whole grid at once. The children's mad_MinMax must be up to date before this
    // runs, since BuildTracks reads it and asks nobody.
    explicit Tracks(const GroupData *gd)
    {
        GridShape(gd, &ncols, &nrows);
        if (ncols == 0 || nrows == 0)
            return;
        // One long direction moves both into the allocated block: a column of 40 children has 1 +
        // 40 tracks there.
        if (ncols > 32 || nrows > 32) {
            // If this fails, cols and rows stay null and ok() is false; the callers then return
            // without adding sizes or placing children.
            block = AllocVec((ncols + nrows) * sizeof(Track), MEMF_CLEAR);
            if (!block)
                return;
            cols = static_cast<Track *>(block);
            // The rows follow directly after the columns in the same block, so a single FreeVec
            // releases both.
            rows = cols + ncols;
        } else {
            cols = local[0];
            rows = local[1];
        }
        // Picks the direction that runs across a plain group: widths for a column, heights for a
        // row. There BuildTracks takes the largest maximum instead of the smallest.
        bool plain = gd->columns == 0 && gd->rows == 0;
        BuildTracks(gd, true, cols, ncols, ncols, plain && !gd->horiz);
        BuildTracks(gd, false, rows, nrows, ncols, plain && gd->horiz);
    }
    // The block is null when the local arrays were used, and FreeVec accepts null.
    ~Tracks() { FreeVec(block); }
    // A copy would have pointers into the other object's local arrays, and would free the same
    // block a second time.
    Tracks(const Tracks &) = delete;
    Tracks &operator=(const Tracks &) = delete;
    bool ok() const { return cols && rows; }
};

// Shares out the space: every track its minimum, then the rest by weight.
void Distribute(Track *tracks, ULONG count, LONG space)
{
    // Works in rounds, because a track that hits its maximum leaves space over for the others.
    // With 100 spare, equal weights and a first track that can grow by only 10, round one gives 10
    // and 50, and round two gives the remaining 40 to the second track.
    LONG used = 0;
    for (ULONG i = 0; i < count; ++i) {
        tracks[i].size = tracks[i].min;
        used += tracks[i].min;
    }
    // Negative when the space is smaller than the minimums together; the loop is then skipped and
    // the tracks keep their minimums.
    LONG extra = space - used;
    for (int round = 0; extra > 0 && round < 32; ++round) {
        int64_t weights = 0;
        for (ULONG i = 0; i < count; ++i)
            if (tracks[i].size < tracks[i].max)
                weights += tracks[i].weight > 0 ? tracks[i].weight : 0;
        // Reached when no track with a weight can grow any further. Until then weightless tracks
        // stay at their minimum.
        if (weights == 0) {
            // Only weightless tracks can grow: they share alike.
            for (ULONG i = 0; i < count; ++i)
                if (tracks[i].size < tracks[i].max && tracks[i].weight <= 0)
                    weights += 1;
            // The tracks are all at their maximum, so the rest of the space stays unused.
            if (weights == 0)
                break;
        }
        bool anyWeight = false;
        for (ULONG i = 0; i < count; ++i)
            if (tracks[i].size < tracks[i].max && tracks[i].weight > 0)
                anyWeight = true;
        LONG given = 0;
        for (ULONG i = 0; i < count && extra - given > 0; ++i) {
            Track &t = tracks[i];
            if (t.size >= t.max)
                continue;
            LONG w = anyWeight ? t.weight : 1;
            if (w <= 0)
                continue;
            // Measured against extra as it was at the start of the round, so a track's share does
            // not depend on its place in the order. The product is taken in 64 bits because space
            // times weight may not fit a LONG.
            LONG share = LONG(int64_t(extra) * w / weights);
            // Hands out the pixels lost to rounding, from the first track on: 2 spare pixels for
            // three equal tracks come to 0 each, so the first two get 1 and the third gets none.
            if (share == 0)
                share = 1;
            if (share > extra - given)
                share = extra - given;
            if (t.size + share > t.max)
                share = t.max - t.size;
            t.size += share;
            given += share;
        }
        if (given == 0)
            break;
        extra -= given;
    }
}

// Equal sizes along one direction: the largest minimum, and the smallest
// maximum that is not below it.
void MakeSame(GroupData *gd, bool widths)
{
    // Writes the common range back into the children's own mad_MinMax. It must therefore run after
    // the children were asked and before Tracks is built; GroupLayout later clamps to the same
    // changed values.
    LONG mn = 0, mx = MUI_MAXMAX;
    for (ULONG i = 0; i < gd->children.count; ++i) {
        AreaData *ad = MuiAreaOf(gd->children.items[i]);
        if (!ad)
            continue;
        const MUI_MinMax &m = ad->mad.mad_MinMax;
        mn = (widths ? m.MinWidth : m.MinHeight) > mn ? (widths ? m.MinWidth : m.MinHeight) : mn;
        mx = (widths ? m.MaxWidth : m.MaxHeight) < mx ? (widths ? m.MaxWidth : m.MaxHeight) : mx;
    }
    // Minimums of 20 and 40 with maximums of 30 and 100 give 40 and 30 here, so the maximum is
    // raised to 40 and the children become fixed at 40.
    if (mx < mn)
        mx = mn;
    for (ULONG i = 0; i < gd->children.count; ++i) {
        AreaData *ad = MuiAreaOf(gd->children.items[i]);
        if (!ad)
            continue;
        MUI_MinMax &m = ad->mad.mad_MinMax;
        WORD &lo = widths ? m.MinWidth : m.MinHeight, &hi = widths ? m.MaxWidth : m.MaxHeight;
        WORD &df = widths ? m.DefWidth : m.DefHeight;
        lo = WORD(mn);
        hi = WORD(mx);
        df = df < lo ? lo : df > hi ? hi : df;
    }
}

void CallLayoutHook(Object *obj, GroupData *gd, MUI_LayoutMsg *lm)
{
    // The hook gets the group's live member list, which it can walk with NextObject. It is set
    // here so that both message types carry it.
    lm->lm_Children = &gd->members;
    CallHookPkt(gd->layoutHook, obj, lm);
}

void GroupMinMax(Object *obj, GroupData *gd, MUI_MinMax *mm)
{
    // The children are asked first in any case, so MakeSame, the hook and the grid all find fresh
    // sizes.
    for (ULONG i = 0; i < gd->children.count; ++i)
        MuiAskMinMax(gd->children.items[i]);
    if (gd->sameWidth)
        MakeSame(gd, true);
    if (gd->sameHeight)
        MakeSame(gd, false);
    // The hook reports what the contents need, and this is added to what the superclass has
    // already put into mm. The sums are made in LONG and capped at MUI_MAXMAX, since the fields
    // are WORDs and several unlimited children would overflow them.
    if (gd->layoutHook) {
        MUI_LayoutMsg lm = {};
        lm.lm_Type = MUILM_MINMAX;
        CallLayoutHook(obj, gd, &lm);
        auto add = [](WORD &field, LONG v) {
            LONG sum = LONG(field) + v;
            field = WORD(sum > MUI_MAXMAX ? MUI_MAXMAX : sum);
        };
        add(mm->MinWidth, lm.lm_MinMax.MinWidth);
        add(mm->MinHeight, lm.lm_MinMax.MinHeight);
        add(mm->MaxWidth, lm.lm_MinMax.MaxWidth);
        add(mm->MaxHeight, lm.lm_MinMax.MaxHeight);
        add(mm->DefWidth, lm.lm_MinMax.DefWidth);
        add(mm->DefHeight, lm.lm_MinMax.DefHeight);
        return;
    }
    Tracks tracks(gd);
    // Leaves mm as the superclass filled it in.
    if (!tracks.ok())
        return;
    ULONG cols = tracks.ncols, rows = tracks.nrows;
    Track *colTracks = tracks.cols, *rowTracks = tracks.rows;
    LONG minW = 0, maxW = 0, defW = 0, minH = 0, maxH = 0, defH = 0;
    for (ULONG i = 0; i < cols; ++i) {
        minW += colTracks[i].min;
        maxW += colTracks[i].max;
        defW += colTracks[i].def;
    }
    for (ULONG i = 0; i < rows; ++i) {
        minH += rowTracks[i].min;
        maxH += rowTracks[i].max;
        defH += rowTracks[i].def;
    }
    // There is one gap fewer than there are tracks: 3 columns with a spacing of 4 add 8. ok() has
    // ensured at least one of each, so the unsigned subtraction cannot wrap.
    LONG hs = LONG(cols - 1) * gd->hspacing, vs = LONG(rows - 1) * gd->vspacing;
    auto clampAdd = [](WORD &field, LONG add) {
        LONG v = LONG(field) + add;
        field = WORD(v > MUI_MAXMAX ? MUI_MAXMAX : v);
    };
    clampAdd(mm->MinWidth, minW + hs);
    clampAdd(mm->DefWidth, defW + hs);
    clampAdd(mm->MaxWidth, maxW + hs);
    clampAdd(mm->MinHeight, minH + vs);
    clampAdd(mm->DefHeight, defH + vs);
    clampAdd(mm->MaxHeight, maxH + vs);
    (void)obj;
}

void GroupLayout(Object *obj, GroupData *gd)
{
    // The hook gets the inner size of the group and places the children itself, through MUI_Layout
    // for instance.
    if (gd->layoutHook) {
        MUI_LayoutMsg lm = {};
        lm.lm_Type = MUILM_LAYOUT;
        lm.lm_Layout.Width = _mwidth(obj);
        lm.lm_Layout.Height = _mheight(obj);
        CallLayoutHook(obj, gd, &lm);
        return;
    }
    Tracks tracks(gd);
    if (!tracks.ok())
        return;
    ULONG cols = tracks.ncols, rows = tracks.nrows;
    Track *colTracks = tracks.cols, *rowTracks = tracks.rows;
    // The gaps are taken off first, so Distribute sees just the pixels the tracks can use.
    Distribute(colTracks, cols, _mwidth(obj) - LONG(cols - 1) * gd->hspacing);
    Distribute(rowTracks, rows, _mheight(obj) - LONG(rows - 1) * gd->vspacing);
    for (ULONG c = 0; c < gd->children.count; ++c) {
        Object *child = gd->children.items[c];
        AreaData *ad = MuiAreaOf(child);
        if (!ad)
            continue;
        // In page mode the hidden pages are placed in the one cell too.
        ULONG col = gd->pageMode ? 0 : c % cols, row = gd->pageMode ? 0 : c / cols;
        if (row >= rows)
            continue;
        LONG x = _mleft(obj), y = _mtop(obj);
        for (ULONG i = 0; i < col; ++i)
            x += colTracks[i].size + gd->hspacing;
        for (ULONG i = 0; i < row; ++i)
            y += rowTracks[i].size + gd->vspacing;
        const MUI_MinMax &mm = ad->mad.mad_MinMax;
        LONG cw = colTracks[col].size, ch = rowTracks[row].size;
        // Maximum first, minimum second, so that the minimum wins if the cell is too small; the
        // child then overlaps the edge of its cell. A child with a maximum of 60 in a cell of 100
        // gets 60 and starts 20 further in.
        LONG w = cw > mm.MaxWidth ? mm.MaxWidth : cw;
        LONG h = ch > mm.MaxHeight ? mm.MaxHeight : ch;
        w = w < mm.MinWidth ? mm.MinWidth : w;
        h = h < mm.MinHeight ? mm.MinHeight : h;
        MuiPlace(child, x + (cw - w) / 2, y + (ch - h) / 2, w, h);
    }
}

bool ChildVisible(GroupData *gd, ULONG index) { return !gd->pageMode || index == gd->activePage; }

// The members changed while the group is shown: every size is asked again,
// the window laid out (and grown when it must), the new members shown and
// everything drawn.
void Relayout(Object *obj, GroupData *gd)
{
    // A group that is not shown has nothing on screen to correct, so the call does nothing.
    if (!(_flags(obj) & MADF_SHOWN))
        return;
    Object *window = MuiWindowOf(obj);
    // The whole window is laid out because the group's new size can move things outside it.
    // Without a window just the group's own area is shared out again.
    if (window)
        MuiWindowRelayout(window);
    else
        GroupLayout(obj, gd);
    for (ULONG i = 0; i < gd->children.count; ++i) {
        Object *child = gd->children.items[i];
        // Picks the members that are set up but not yet shown, so those already on screen get no
        // second MUIM_Show. This comes after the layout, as a child must have its place before it
        // is shown.
        if (ChildVisible(gd, i) && (_flags(child) & MADF_SETUP) && !(_flags(child) & MADF_SHOWN))
            DoMethod(child, MUIM_Show);
    }
    if (window)
        MuiWindowRedraw(window);
    else
        MUI_Redraw(obj, MADF_DRAWOBJECT);
}

void SetActivePage(Object *obj, GroupData *gd, IPTR value, const TagItem *list)
{
    ULONG n = gd->children.count;
    // A page group hands its sets on to its members: a member that is no
    // page group has no pages to switch.
    if (n == 0 || !gd->pageMode)
        return;
    // Next and Prev wrap around. Prev adds n before subtracting, so the unsigned value never drops
    // below 0: from page 0 of 3 it is (0 + 3 - 1) % 3 = 2. A number beyond the end selects the
    // last page.
    ULONG page = gd->activePage;
    if (value == MUIV_Group_ActivePage_Next)
        page = (page + 1) % n;
    else if (value == MUIV_Group_ActivePage_Prev)
        page = (page + n - 1) % n;
    else if (LONG(value) == -2)  // the last
        page = n - 1;
    else
        page = ULONG(value) < n ? ULONG(value) : n - 1;
    // Setting the current page again causes neither a redraw nor a notification.
    if (page == gd->activePage)
        return;
    // The old page is hidden while activePage still points to it; the new one is laid out before
    // it is shown, and drawing comes last.
    bool shown = _flags(obj) & MADF_SHOWN;
    if (shown)
        DoMethod(gd->children.items[gd->activePage], MUIM_Hide);
    gd->activePage = page;
    if (shown) {
        GroupLayout(obj, gd);
        DoMethod(gd->children.items[page], MUIM_Show);
        MUI_Redraw(obj, MADF_DRAWOBJECT);
    }
    // Sent even when the group is not on screen, with the page actually reached and not the
    // special value that was asked for.
    MuiNotifyChanged(obj, MUIA_Group_ActivePage, page, list);
}

}  // namespace

ULONG MuiSizeofGroup() { return sizeof(GroupData); }

ChildList *MuiChildrenOf(Object *obj)
{
    // Lets callers treat groups and family objects alike; anything that is not a group is left to
    // MuiFamilyChildren.
    if (IsGroup(obj))
        return &GroupOf(obj)->children;
    return MuiFamilyChildren(obj);
}

IPTR MuiGroupDispatcher(IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW: {
        const TagItem *list = SetList(msg);
        // A null child usually means that creating it failed, so the group fails as well. The
        // children that were made are disposed of here, because the caller has no other hold on
        // them.
        if (MuiNullChildIn(list, MUIA_Group_Child)) {
            MuiDisposeChildrenIn(list, MUIA_Group_Child);
            return 0;
        }
        Object *o = reinterpret_cast<Object *>(DoSuperMethodA(cl, obj, msg));
        if (!o) {
            MuiDisposeChildrenIn(list, MUIA_Group_Child);
            return 0;
        }
        auto *gd = static_cast<GroupData *>(INST_DATA(cl, o));
        gd->horiz = GetTagData(MUIA_Group_Horiz, FALSE, list);
        gd->columns = ULONG(GetTagData(MUIA_Group_Columns, 0, list));
        gd->rows = ULONG(GetTagData(MUIA_Group_Rows, 0, list));
        // Spacing is the default for both directions, and a specific tag overrides it: Spacing 8
        // with HorizSpacing 2 gives 2 across and 8 down. SameSize works the same way for SameWidth
        // and SameHeight.
        WORD spacing = WORD(GetTagData(MUIA_Group_Spacing, 4, list));
        gd->hspacing = WORD(GetTagData(MUIA_Group_HorizSpacing, IPTR(spacing), list));
        gd->vspacing = WORD(GetTagData(MUIA_Group_VertSpacing, IPTR(spacing), list));
        gd->pageMode = GetTagData(MUIA_Group_PageMode, FALSE, list);
        bool same = GetTagData(MUIA_Group_SameSize, FALSE, list);
        gd->sameWidth = GetTagData(MUIA_Group_SameWidth, same, list);
        gd->sameHeight = GetTagData(MUIA_Group_SameHeight, same, list);
        gd->layoutHook = reinterpret_cast<Hook *>(GetTagData(MUIA_Group_LayoutHook, 0, list));
        // Must come before the first AddMemberNode, which links into this list.
        NewMinList(&gd->members);
        bool adopted = MuiAdoptChildren(&gd->children, o, list, MUIA_Group_Child);
        for (ULONG i = 0; adopted && i < gd->children.count; ++i)
            adopted = AddMemberNode(gd, gd->children.items[i]);
        if (!adopted) {
            // Calls this class's own OM_DISPOSE and not that of the object's true class: a
            // subclass has not set up its data yet at this point. The children adopted so far go
            // with it.
            CoerceMethod(cl, o, OM_DISPOSE);
            return 0;
        }
        // Read after the children are adopted, as the check needs their count. A page out of range
        // starts at 0 here, unlike a later set, which goes to the last page.
        ULONG page = ULONG(GetTagData(MUIA_Group_ActivePage, 0, list));
        gd->activePage = page < gd->children.count ? page : 0;
        return reinterpret_cast<IPTR>(o);
    }
    case OM_DISPOSE: {
        auto *gd = static_cast<GroupData *>(INST_DATA(cl, obj));
        // The children belong to the group and are disposed of while its data still exists; the
        // superclass call comes last because it frees the object.
        for (ULONG i = gd->children.count; i-- > 0;)
            DisposeObject(gd->children.items[i]);
        ChildListFree(&gd->children);
        // A null head means that NewMinList has not run for this object, so there is no list to
        // empty.
        if (gd->members.mlh_Head)
            FreeMemberNodes(gd);
        return DoSuperMethodA(cl, obj, msg);
    }
    case OM_SET: {
        auto *gd = static_cast<GroupData *>(INST_DATA(cl, obj));
        const TagItem *list = SetList(msg);
        const TagItem *state = list;
        while (TagItem *t = NextTagItem(&state)) {
            switch (t->ti_Tag) {
            case MUIA_Group_ActivePage: SetActivePage(obj, gd, t->ti_Data, list); break;
            // Spacing is just stored here and takes effect at the next layout.
            case MUIA_Group_Spacing: gd->hspacing = gd->vspacing = WORD(t->ti_Data); break;
            case MUIA_Group_HorizSpacing: gd->hspacing = WORD(t->ti_Data); break;
            case MUIA_Group_VertSpacing: gd->vspacing = WORD(t->ti_Data); break;
            default: break;
            }
        }
        // The children get the complete list, including the tags handled above, so a page group
        // directly inside another one switches along with it unless forwarding is turned off.
        if (GetTagData(MUIA_Group_Forward, TRUE, list)) {
            // A copy of the child list: a child's reaction may change the group.
            for (ULONG i = 0; i < gd->children.count; ++i) {
                Object *child = gd->children.items[i];
                opSet forward = {OM_SET, const_cast<TagItem *>(list), reinterpret_cast<opSet *>(msg)->ops_GInfo};
                DoMethodA(child, reinterpret_cast<Msg>(&forward));
            }
        }
        return DoSuperMethodA(cl, obj, msg);
    }
    case OM_GET: {
        auto *gd = static_cast<GroupData *>(INST_DATA(cl, obj));
        auto *opg = reinterpret_cast<opGet *>(msg);
        switch (opg->opg_AttrID) {
        case MUIA_Group_ActivePage: *opg->opg_Storage = gd->activePage; return TRUE;
        case MUIA_Group_Horiz: *opg->opg_Storage = gd->horiz; return TRUE;
        case MUIA_Group_Columns: *opg->opg_Storage = gd->columns; return TRUE;
        case MUIA_Group_PageMode: *opg->opg_Storage = gd->pageMode; return TRUE;
        // Hands out the address of the live list and not a copy, so it changes when members are
        // added or removed.
        case MUIA_Group_ChildList: *opg->opg_Storage = reinterpret_cast<IPTR>(&gd->members); return TRUE;
        case MUIA_Group_SameWidth: *opg->opg_Storage = gd->sameWidth; return TRUE;
        case MUIA_Group_SameHeight: *opg->opg_Storage = gd->sameHeight; return TRUE;
        default: return DoSuperMethodA(cl, obj, msg);
        }
    }
    case OM_ADDMEMBER:
    case OM_REMMEMBER: {
        auto *gd = static_cast<GroupData *>(INST_DATA(cl, obj));
        auto *child = reinterpret_cast<Object *>(MsgWord(msg, 1));
        if (!child)
            return FALSE;
        bool setup = _flags(obj) & MADF_SETUP;
        bool shown = _flags(obj) & MADF_SHOWN;
        if (msg->MethodID == OM_ADDMEMBER) {
            // A child that is already a member is refused, which keeps indexes and member nodes
            // unique.
            if (ChildListIndex(&gd->children, child) >= 0 || !ChildListAdd(&gd->children, child))
                return FALSE;
            if (!AddMemberNode(gd, child)) {
                ChildListRemove(&gd->children, child);
                return FALSE;
            }
            MuiSetParent(child, obj);
            // A group that is already set up must bring the new child to the same state. If that
            // fails, the array entry, node and parent are undone, and the child stays with the
            // caller.
            if (setup && !DoMethod(child, MUIM_Setup, muiRenderInfo(obj))) {
                ChildListRemove(&gd->children, child);
                RemMemberNode(gd, child);
                MuiSetParent(child, nullptr);
                return FALSE;
            }
            if (shown && !gd->changing)
                Relayout(obj, gd);
            return TRUE;
        }
        LONG index = ChildListIndex(&gd->children, child);
        if (index < 0)
            return FALSE;
        // Undoes the child's states in reverse, hide before cleanup, while it is still linked to
        // its parent. It is not disposed of: after removal it belongs to the caller again.
        MuiWindowForget(MuiWindowOf(obj), child);
        if (_flags(child) & MADF_SHOWN)
            DoMethod(child, MUIM_Hide);
        if (_flags(child) & MADF_SETUP)
            DoMethod(child, MUIM_Cleanup);
        ChildListRemove(&gd->children, child);
        RemMemberNode(gd, child);
        MuiSetParent(child, nullptr);
        // Keeps the index valid: removing a page from 3 while page 2 is active leaves 2 pages and
        // makes page 1 active.
        if (gd->activePage >= gd->children.count)
            gd->activePage = gd->children.count ? gd->children.count - 1 : 0;
        if (shown && !gd->changing)
            Relayout(obj, gd);
        return TRUE;
    }
    case MUIM_Group_InitChange: {
        auto *gd = static_cast<GroupData *>(INST_DATA(cl, obj));
        ++gd->changing;
        return TRUE;
    }
    case MUIM_Group_ExitChange: {
        auto *gd = static_cast<GroupData *>(INST_DATA(cl, obj));
        // Calls nest: after two InitChange calls the first ExitChange just counts down and the
        // second lays out. An ExitChange without a matching InitChange is ignored, so the counter
        // cannot wrap below 0.
        if (gd->changing && --gd->changing == 0)
            Relayout(obj, gd);
        return TRUE;
    }
    case MUIM_Setup: {
        if (!DoSuperMethodA(cl, obj, msg))
            return FALSE;
        auto *gd = static_cast<GroupData *>(INST_DATA(cl, obj));
        for (ULONG i = 0; i < gd->children.count; ++i) {
            // Setup is all or nothing. If child 2 fails, children 1 and 0 are cleaned up, then the
            // superclass; the failed child itself gets no cleanup.
            if (!DoMethodA(gd->children.items[i], msg)) {
                while (i-- > 0)
                    DoMethod(gd->children.items[i], MUIM_Cleanup);
                DoSuperMethod(cl, obj, MUIM_Cleanup);
                return FALSE;
            }
        }
        return TRUE;
    }
    case MUIM_Cleanup: {
        auto *gd = static_cast<GroupData *>(INST_DATA(cl, obj));
        // The mirror image of MUIM_Setup: last child first, superclass at the end.
        for (ULONG i = gd->children.count; i-- > 0;)
            DoMethodA(gd->children.items[i], msg);
        return DoSuperMethodA(cl, obj, msg);
    }
    case MUIM_AskMinMax: {
        // The superclass must go first, because GroupMinMax adds to the values in the message's
        // structure and does not set them.
        DoSuperMethodA(cl, obj, msg);
        GroupMinMax(obj, static_cast<GroupData *>(INST_DATA(cl, obj)), reinterpret_cast<MUI_MinMax *>(MsgWord(msg, 1)));
        return TRUE;
    }
    case MUIM_Layout:
        GroupLayout(obj, static_cast<GroupData *>(INST_DATA(cl, obj)));
        return TRUE;
    case MUIM_Show: {
        DoSuperMethodA(cl, obj, msg);
        auto *gd = static_cast<GroupData *>(INST_DATA(cl, obj));
        for (ULONG i = 0; i < gd->children.count; ++i)
            if (ChildVisible(gd, i))
                DoMethodA(gd->children.items[i], msg);
        return TRUE;
    }
    case MUIM_Hide: {
        auto *gd = static_cast<GroupData *>(INST_DATA(cl, obj));
        // Goes by the shown flag and not by the active page, so a child that never got MUIM_Show
        // gets no MUIM_Hide either.
        for (ULONG i = gd->children.count; i-- > 0;)
            if (_flags(gd->children.items[i]) & MADF_SHOWN)
                DoMethodA(gd->children.items[i], msg);
        return DoSuperMethodA(cl, obj, msg);
    }
    case MUIM_Draw: {
        DoSuperMethodA(cl, obj, msg);
        // Other kinds of redraw stop at the group's own drawing; the children are drawn again only
        // with the whole object.
        if (!(MsgWord(msg, 1) & MADF_DRAWOBJECT))
            return 0;
        auto *gd = static_cast<GroupData *>(INST_DATA(cl, obj));
        for (ULONG i = 0; i < gd->children.count; ++i)
            if (ChildVisible(gd, i) && (_flags(gd->children.items[i]) & MADF_SHOWN))
                DoMethod(gd->children.items[i], MUIM_Draw, MADF_DRAWOBJECT);
        return 0;
    }
    case MUIM_FindUData: {
        // The group itself is tried first, then its children in order, groups among them searching
        // their own children; the first hit ends the search.
        if (IPTR found = DoSuperMethodA(cl, obj, msg))
            return found;
        auto *gd = static_cast<GroupData *>(INST_DATA(cl, obj));
        for (ULONG i = 0; i < gd->children.count; ++i)
            if (IPTR found = DoMethodA(gd->children.items[i], msg))
                return found;
        return 0;
    }
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

Object *NextObject(APTR *state)
{
    // The state is the node to visit next and moves on before the object is returned, so a caller
    // may remove that object inside its loop. At the end it rests on the tail sentinel, and
    // further calls keep returning null.
    auto *n = state ? static_cast<MinNode *>(*state) : nullptr;
    if (!n || !n->mln_Succ)
        return nullptr;
    *state = n->mln_Succ;
    return reinterpret_cast<MemberNode *>(n)->obj;
}

BOOL MUI_Layout(Object *obj, LONG left, LONG top, LONG width, LONG height, ULONG)
{
    Object *parent = MuiParentOf(obj);
    if (!MuiAreaOf(obj) || !MuiAreaOf(parent))
        return FALSE;
    // The position is relative to the parent's inner area, so a layout hook can count from 0, 0
    // whatever the frame or window position.
    MuiPlace(obj, _mleft(parent) + left, _mtop(parent) + top, width, height);
    return TRUE;
}
