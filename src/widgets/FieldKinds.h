#pragma once

// The kinds, layouts and data types the field editor works with.

// The kind of control built for a field; the numbers are what "TipCamp" holds.
enum class TTypeEdit {
    ft_Edit = 0,        // single-line edit
    ft_ComboBox = 1,    // drop-down
    ft_ListBox = 2,     // list
    ft_RadioGroup = 3,  // radio group
    ft_Graphic = 4,     // image
    ft_Memo = 5,        // multi-line text
    ft_RichText = 6,    // rich text
    ft_Boolean = 7,     // check box
    ft_Text = 8,        // read-only text
};
constexpr int kTypeEditCount = 9;

// How the built controls are arranged in the editor's area.
enum class TDesignStile {
    Vertical,        // downwards, a new column when the area's height is used up
    Horizontal,      // to the right, a new row when the area's width is used up
    VerticalOnly,    // always downwards
    HorizontalOnly,  // always to the right
};

// Who owns the built controls.
enum class TDesignMode { Automatic, Manual };

// Scroll bars of the multi-line controls.
enum class ScrollBars { None, Horizontal, Vertical, Both };

// The data type of a field, which decides its default control and what its
// button does.
enum class FieldDataType {
    Unknown,
    String,
    WideString,
    Integer,
    LargeInt,
    AutoInc,
    Float,
    Currency,
    Decimal,
    Date,
    Time,
    DateTime,
    Bytes,
    Boolean,
    Blob,
    Graphic,
    Memo,
    FormattedMemo,
    WideMemo,
};
