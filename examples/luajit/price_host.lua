-- zelquant from LuaJIT through its FFI: declare the four functions as the
-- header does, load the library by name, call them like Lua functions.
--
--   luajit examples/luajit/price_host.lua [library]
--
-- library defaults to libzelquant.so.1 (zelquant.dll on Windows), found the
-- way the system's loader finds libraries.
local ffi = require("ffi")

-- __stdcall is what the 32-bit Windows DLL uses; LuaJIT ignores it elsewhere.
ffi.cdef [[
double __stdcall pdfN(double x);
double __stdcall cdfN_simple(double x);
double __stdcall bsc(double S, double K, double T, double r, double sigma);
double __stdcall bsc_testsum(double S, double K, double T, double r, double sigma,
                             int32_t n);
]]

local default = ffi.os == "Windows" and "zelquant.dll" or "libzelquant.so.1"
local usage = "usage: luajit price_host.lua [library]\n" ..
  "  library  the zelquant library: a path, or a name the system's loader finds\n" ..
  "           (default: $ZELQUANT_LIBRARY, or else " .. default .. ")\n"
if arg[1] == "-h" or arg[1] == "--help" then
  io.write(usage)
  os.exit(0)
end
if #arg > 1 then
  io.stderr:write("price_host.lua: one argument at most, the library\n", usage)
  os.exit(2)
end
if arg[1] and (arg[1] == "" or arg[1]:sub(1, 1) == "-") then
  io.stderr:write("price_host.lua: no such option or library: '", arg[1], "'\n", usage)
  os.exit(2)
end

local name = arg[1] or os.getenv("ZELQUANT_LIBRARY") or default
local loaded, zq = pcall(ffi.load, name)
if not loaded then
  local where = ffi.os == "Windows"
    and "put zelquant.dll next to luajit.exe or in a folder of PATH"
    or "install it where the system's loader looks (/usr/lib, or a folder in LD_LIBRARY_PATH)"
  io.stderr:write(string.format("price_host.lua: cannot load %s: %s\n" ..
    "To point this program at the library, give its path as the argument or in " ..
    "ZELQUANT_LIBRARY\n(in a build tree: build/<preset>/lib/libzelquant.so.1), or %s.\n",
    name, tostring(zq), where))
  os.exit(1)
end

local function show(name, args, value)
  local shown = {}
  for i, a in ipairs(args) do shown[i] = string.format("%.15g", a) end
  print(string.format("%s(%s) = %.17g", name, table.concat(shown, ", "), value))
end

show("pdfN", {1}, zq.pdfN(1))
for _, x in ipairs({1.96, -1.96}) do show("cdfN_simple", {x}, zq.cdfN_simple(x)) end

local quotes = {
  {100, 100, 1, 0.05, 0.2}, {100, 101, 1, 0.05, 0.2}, {42, 40, 0.5, 0.1, 0.2},
  {50, 40, 0.5, 0.03, 0.3}, {100, 100, 1, 0, 0.2}, {10, 100, 1, 0.05, 0.2},
}
for _, q in ipairs(quotes) do show("bsc", q, zq.bsc(unpack(q))) end

for _, n in ipairs({-1, 0, 1, 4, 10}) do
  show("bsc_testsum", {100, 100, 1, 0.05, 0.2, n}, zq.bsc_testsum(100, 100, 1, 0.05, 0.2, n))
end
