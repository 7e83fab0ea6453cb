/*
 * Builds and edits the pipeline information, numbering segments within a field and shifting those
 * numbers back across field borders.
 */
#include "atsc_types.h"

void plinfo::set_data_segment(bool second_field, int number)
{
    uint16_t f = PLINFO_DATA_SEGMENT;
    if (number == 0)
        f |= PLINFO_FIRST_SEGMENT;
    else if (number >= ATSC_DATA_SEGMENTS_PER_FIELD)
        f |= PLINFO_TRANSPORT_ERROR;
    if (second_field)
        f |= PLINFO_FIELD2;
    flags = f;
    segment_number = static_cast<uint16_t>(number);
}

void plinfo::set_transport_error(bool error)
{
    if (error)
        flags |= PLINFO_TRANSPORT_ERROR;
    else
        flags &= static_cast<uint16_t>(~PLINFO_TRANSPORT_ERROR);
}

void plinfo::delay(plinfo& out, const plinfo& in, int segments)
{
    // Count across the frame of two fields, 0 to 623.
    int s = in.segment_number;
    if (in.flags & PLINFO_FIELD2)
        s += ATSC_DATA_SEGMENTS_PER_FIELD;
    // One wrap suffices for delays up to 624. Segment 5 of the first field delayed by 52 gives
    // -47, then 577, which is segment 265 of the second field.
    s -= segments;
    if (s < 0)
        s += 2 * ATSC_DATA_SEGMENTS_PER_FIELD;
    if (s < ATSC_DATA_SEGMENTS_PER_FIELD)
        out.set_data_segment(false, s);
    else
        out.set_data_segment(true, s - ATSC_DATA_SEGMENTS_PER_FIELD);
}
