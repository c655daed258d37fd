#pragma once

#include <pybind11/pybind11.h>

namespace lineshift::python {

// Adds the web archive functions and the WarcPages iterator to the module `m`.
void BindWarc(pybind11::module_& m);

}  // namespace lineshift::python
