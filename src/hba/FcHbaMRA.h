#ifndef FCHBA_MRA_H
#define FCHBA_MRA_H

#include "FcHbaAdapter.h"
#include "HbaApiTypes.h"

#include <memory>

// Walks the adapters of the HBA API libraries of /etc/hba.conf, handing out
// one new, fully read adapter at a time. The libraries stay loaded after it.
class FcHbaMRA {
public:
    // Loads the libraries and counts their adapters.
    FcHbaMRA();
    virtual ~FcHbaMRA() = default;

    // status: 0 read completely, 1 something was not read. An adapter that
    // cannot be allocated or read for lack of memory leaves as std::bad_alloc.
    std::unique_ptr<FcHbaAdapter> getFirstAdapter(int& status);
    // Null after the last adapter, leaving status as it was.
    std::unique_ptr<FcHbaAdapter> getNextAdapter(const FcHbaAdapter& previous, int& status);

    HBA_UINT32 adapterCount;

private:
    std::unique_ptr<FcHbaAdapter> createAdapter(HBA_UINT32 index, int& status);
};

#endif
