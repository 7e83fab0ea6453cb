#include "pager_flex_frame.h"

pager_flex_frame_sptr pager_make_flex_frame()
{
    return std::make_shared<pager_flex_frame>();
}

pager_flex_frame::pager_flex_frame() {}

pager_flex_frame::~pager_flex_frame() {}
