#include "sx_mute.h"

#include <sx_sptr_magic.h>

#include <cstring>

namespace {
template <typename T> const char* mute_name();
template <> const char* mute_name<short>()
{
    return "mute_ss";
}
} // namespace

template <typename T> std::shared_ptr<sx_mute<T>> sx_make_mute(bool mute)
{
    return std::dynamic_pointer_cast<sx_mute<T>>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new sx_mute<T>(mute)));
}

template <typename T>
sx_mute<T>::sx_mute(bool mute)
    : sx_sync_block(mute_name<T>(), sx_make_io_signature(1, 1, sizeof(T)),
                    sx_make_io_signature(1, 1, sizeof(T))),
      d_mute(mute)
{
}

template <typename T> sx_mute<T>::~sx_mute() = default;

template <typename T>
int sx_mute<T>::work(int noutput_items, std::vector<const void*>& input_items,
                     std::vector<void*>& output_items)
{
    if (noutput_items <= 0)
        return 0;
    const size_t nbytes = size_t(noutput_items) * sizeof(T);
    if (d_mute)
        std::memset(output_items[0], 0, nbytes);
    else
        std::memcpy(output_items[0], input_items[0], nbytes);
    return noutput_items;
}

template class sx_mute<short>;

sx_mute_ss_sptr sx_make_mute_ss(bool mute)
{
    return sx_make_mute<short>(mute);
}
