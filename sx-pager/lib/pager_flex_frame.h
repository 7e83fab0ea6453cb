#pragma once
// An empty FLEX frame record.

#if defined(__cplusplus) && __cplusplus < 201703L
#error "sigmill's headers need C++17 or later: compile with -std=c++17 or a later standard"
#endif

#include <memory>

class pager_flex_frame;
typedef std::shared_ptr<pager_flex_frame> pager_flex_frame_sptr;

pager_flex_frame_sptr pager_make_flex_frame();

// A record with no fields, kept for applications that pass frames around.
class pager_flex_frame {
  public:
    pager_flex_frame();
    ~pager_flex_frame();
};
