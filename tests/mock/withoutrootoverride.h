#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

// Root reads and writes every file whatever its permission bits say. For as long as this lives,
// the calling thread does not: it meets the bits as any other user would, so a test run as root
// can make a file nobody may read or a folder nobody may write to. The rights come back when it
// goes. For a user who is not root it changes nothing.
class WithoutRootOverride
{
public:
    WithoutRootOverride()
    {
        if (syscall(SYS_capget, &m_header, m_before) != 0)
            return;
        __user_cap_data_struct narrowed[2] = {m_before[0], m_before[1]};
        narrowed[0].effective &=
            ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
        m_changed = syscall(SYS_capset, &m_header, narrowed) == 0;
    }
    ~WithoutRootOverride()
    {
        if (m_changed)
            syscall(SYS_capset, &m_header, m_before);
    }
    WithoutRootOverride(const WithoutRootOverride &) = delete;
    WithoutRootOverride &operator=(const WithoutRootOverride &) = delete;

private:
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_before[2]{};
    bool m_changed = false;
};
