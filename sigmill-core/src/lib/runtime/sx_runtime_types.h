#pragma once
// Forward declarations and shared-pointer types of the runtime classes, so
// that headers can name each other's pointers without including each other.

#if defined(__cplusplus) && __cplusplus < 201703L
#error "sigmill's headers need C++17 or later: compile with -std=c++17 or a later standard"
#endif

#include <memory>

class sx_basic_block;
class sx_block;
class sx_block_detail;
class sx_buffer;
class sx_buffer_reader;
class sx_hier_block2;
class sx_io_signature;

typedef std::shared_ptr<sx_basic_block> sx_basic_block_sptr;
typedef std::shared_ptr<sx_block> sx_block_sptr;
typedef std::shared_ptr<sx_block_detail> sx_block_detail_sptr;
typedef std::shared_ptr<sx_buffer> sx_buffer_sptr;
typedef std::shared_ptr<sx_buffer_reader> sx_buffer_reader_sptr;
typedef std::shared_ptr<sx_hier_block2> sx_hier_block2_sptr;
typedef std::shared_ptr<sx_io_signature> sx_io_signature_sptr;
