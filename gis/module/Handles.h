// GDAL's and PROJ's handles with their closers: each C handle the module holds
// is one of these, so it is released on every path out.
#pragma once

#include <memory>

#include <gdal.h>
#include <gdal_utils.h>
#include <proj.h>

namespace korvale::gis {

template <auto Close>
struct Closer {
    template <typename T>
    void operator()(T* handle) const noexcept
    {
        if (handle) Close(handle);
    }
};

using DatasetPtr = std::unique_ptr<void, Closer<GDALClose>>;  // GDALDatasetH is void*
using WarpOptionsPtr = std::unique_ptr<GDALWarpAppOptions, Closer<GDALWarpAppOptionsFree>>;

using ProjContextPtr = std::unique_ptr<PJ_CONTEXT, Closer<proj_context_destroy>>;
using ProjPtr = std::unique_ptr<PJ, Closer<proj_destroy>>;
using ProjAreaPtr = std::unique_ptr<PJ_AREA, Closer<proj_area_destroy>>;
using ProjListPtr = std::unique_ptr<PJ_OBJ_LIST, Closer<proj_list_destroy>>;
using ProjFactoryPtr = std::unique_ptr<PJ_OPERATION_FACTORY_CONTEXT, Closer<proj_operation_factory_context_destroy>>;

}  // namespace korvale::gis
