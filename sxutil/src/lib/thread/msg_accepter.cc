#include <msg_accepter.h>

namespace sxutil {

msg_accepter::~msg_accepter() {}

} // namespace sxutil
