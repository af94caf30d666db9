#pragma once

// What became of a change to a row that had to be found first.
enum class RowUpdate {
    NotFound,  // no row to change
    Written,
    Failed,  // found, but the write did not go through
};
