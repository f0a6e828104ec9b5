#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Runs the VBA module's own code in LibreOffice Basic (VBA compatibility
mode, headless): the implied-volatility solver and the range functions.

    vba_in_libreoffice.py examples/vba/zelquant.bas

LibreOffice is no Excel, so the module is adapted first, and what that
changes is not tested here (tests/hosts/check_vba.py reads it instead):
- the Declares of zelquant.dll (and the #If blocks around them, which
  LibreOffice Basic lacks) give way to a Basic bsc of the same formula, with
  Basic's Exp and Log; loading the DLL is skipped;
- IsNotFinite's LSet between two user-defined types, which LibreOffice does
  not copy, becomes a comparison;
- the line that reads a Range's .Value2 goes: LibreOffice fails any function
  that reads a property of a Variant, run or not, and no Range is passed.
Checks: =ZQ_IMPLIED_VOL round trips through ZQ_BSC on a grid of moneyness,
expiry and volatility (within 4 steps of 2^-53 (S + K e^-rT)); its reasons
at the edges; ZQ_BSC_RANGE and ZQ_IMPLIED_VOL_RANGE over arrays, numbers
broadcast, element by element the per-call functions; arrays of two shapes
an error.
"""
import math
import os
import re
import subprocess
import sys
import tempfile
import time

import uno  # Debian's python3-uno
from com.sun.star.beans import PropertyValue

BASIC_BSC = '''
Private Function cdfN(ByVal x As Double) As Double
    Dim z As Double, k As Double, t As Double, q As Double
    z = Exp((x * x) * -0.5) * 0.3989422804014327
    k = 1 / (Abs(x) * 0.2316419 + 1)
    t = k * 1.330274429: t = t - 1.821255978: t = t * k: t = t + 1.781477937: t = t * k
    t = t - 0.356563782: t = t * k: t = t + 0.31938153: t = t * k
    q = 1 - z * t
    If x < 0 Then cdfN = 1 - q Else cdfN = q
End Function

Private Function basic_bsc(ByVal S As Double, ByVal K As Double, ByVal T As Double, _
                           ByVal r As Double, ByVal sigma As Double) As Double
    Dim v As Double, g As Double, d1 As Double
    v = Sqr(T) * sigma: g = T * r
    d1 = (Log(S / K) + g) / v + v * 0.5
    basic_bsc = cdfN(d1) * S - (cdfN(d1 - v) * Exp(-g)) * K
End Function
'''


def adapted(path):
    bas = open(path, encoding="utf-8").read().replace("\r\n", "\n")
    bas = re.sub(r"^Attribute .*\n", "", bas, flags=re.M)
    bas, n = re.subn(r"^#If VBA7 Then\n.*?^#End If\n", "", bas, flags=re.M | re.S)
    bas = bas.replace("Option Explicit", "Option VBASupport 1\nOption Explicit")
    bas = re.sub(r"Private Sub EnsureLoaded\(\)\n.*?End Sub", "Private Sub EnsureLoaded()\nEnd Sub",
                 bas, flags=re.S)
    bas = re.sub(r"(Private Function IsNotFinite\(ByVal x As Double\) As Boolean\n).*?End Function",
                 r"\1    IsNotFinite = Not (Abs(x) <= 1.7976931348623157E+308)\nEnd Function",
                 bas, flags=re.S)
    bas = bas.replace('If TypeName(a) = "Range" Then a = a.Value2', "")
    bas = re.sub(r"\bbsc\(", "basic_bsc(", bas)
    if n != 1 or "basic_bsc(S, K, T, r, sigma)" not in bas:
        raise SystemExit(f"{path}: not the module this test adapts")
    return bas + BASIC_BSC


def main(path):
    module = adapted(path)
    # LibreOffice itself sometimes goes away in the middle of a call (its URP
    # bridge disposed) on a loaded machine: that is the office, not the
    # module, so it gets one fresh start. A wrong answer fails at once.
    for attempt in (1, 2):
        try:
            in_office(module, f"zqvba{os.getpid()}x{attempt}")
            return
        except Exception as e:  # pylint: disable=broad-except
            if "DisposedException" not in type(e).__name__ or attempt == 2:
                raise
            print(f"LibreOffice went away ({e}); starting it again", file=sys.stderr)


def in_office(module, pipe):
    with tempfile.TemporaryDirectory() as profile:
        office = subprocess.Popen(["soffice", "--headless", "--invisible", "--norestore", "--nologo",
                                   f"-env:UserInstallation=file://{profile}",
                                   f"--accept=pipe,name={pipe};urp;"],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            run(module, pipe)
        finally:
            office.terminate()
            office.wait(30)


def run(module, pipe):
    local = uno.getComponentContext()
    resolver = local.ServiceManager.createInstanceWithContext(
        "com.sun.star.bridge.UnoUrlResolver", local)
    for _ in range(120):
        try:
            ctx = resolver.resolve(f"uno:pipe,name={pipe};urp;StarOffice.ComponentContext")
            break
        except Exception:
            time.sleep(0.5)
    else:
        raise SystemExit("LibreOffice did not start")
    desktop = ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)
    props = []
    for name, value in (("Hidden", True), ("MacroExecutionMode", 4)):
        p = PropertyValue()
        p.Name, p.Value = name, value
        props.append(p)
    doc = desktop.loadComponentFromURL("private:factory/scalc", "_blank", 0, tuple(props))
    libs = doc.BasicLibraries
    lib = libs.getByName("Standard") if libs.hasByName("Standard") else libs.createLibrary("Standard")
    lib.insertByName("zelquant", module)
    provider = doc.getScriptProvider()

    def call(name, *args):
        script = provider.getScript(
            f"vnd.sun.star.script:Standard.zelquant.{name}?language=Basic&location=document")
        return script.invoke(args, (), ())[0]

    errors = []
    # A module that does not compile answers every call with nothing.
    if call("ZQ_BSC", 100.0, 100.0, 1.0, 0.05, 0.2) != 10.450575619322287:
        raise SystemExit("the module does not run: ZQ_BSC(100, 100, 1, 0.05, 0.2) is "
                         f"{call('ZQ_BSC', 100.0, 100.0, 1.0, 0.05, 0.2)!r}")
    tried = 0
    for S in (50.0, 80.0, 95.0, 100.0, 105.0, 120.0, 200.0):
        for T in (0.02, 0.25, 1.0, 5.0):
            for sigma in (0.05, 0.2, 0.6, 2.0):
                price = call("ZQ_BSC", S, 100.0, T, 0.05, sigma)
                X = 100.0 * math.exp(-0.05 * T)
                if not (price > max(S - X, 0.0) * (1 + 1e-12) and price < S):
                    continue
                tried += 1
                got = call("ZQ_IMPLIED_VOL", price, S, 100.0, T, 0.05)
                back = call("ZQ_BSC", S, 100.0, T, 0.05, float(got)) if got is not None else None
                if back is None or abs(back - price) > 4 * 2.0**-53 * (S + X):
                    errors.append(f"S={S} T={T} sigma={sigma}: price {price}, ZQ_IMPLIED_VOL "
                                  f"{got}, priced again {back}")
    if tried < 50:
        errors.append(f"only {tried} round trips")
    for args, reason in (((150.0, 100.0, 100.0, 1.0, 0.05), "at or above S"),
                         ((1.0, 120.0, 100.0, 1.0, 0.05), "below the intrinsic value"),
                         ((1.0, 0.0, 100.0, 1.0, 0.05), "not positive"),
                         ((10.450575619322287, 100.0, 100.0, 1.0, 0.05), "found")):
        said = call("ZQ_IMPLIED_VOL_REASON", *args)
        if reason not in said:
            errors.append(f"ZQ_IMPLIED_VOL_REASON{args}: {said!r}, not {reason!r}")
    strikes = (90.0, 100.0, 110.0)
    prices = call("ZQ_BSC_RANGE", 100.0, strikes, 1.0, 0.05, 0.2)
    want = tuple(call("ZQ_BSC", 100.0, k, 1.0, 0.05, 0.2) for k in strikes)
    if prices != (want,):
        errors.append(f"ZQ_BSC_RANGE over strikes: {prices}, per call {want}")
    vols = call("ZQ_IMPLIED_VOL_RANGE", prices[0], 100.0, strikes, 1.0, 0.05)
    if not (isinstance(vols, tuple) and all(abs(v - 0.2) < 1e-12 for v in vols[0])):
        errors.append(f"ZQ_IMPLIED_VOL_RANGE of those prices: {vols}")
    if call("ZQ_BSC_RANGE", (1.0, 2.0), strikes, 1.0, 0.05, 0.2) is not None:
        errors.append("ZQ_BSC_RANGE took arrays of two lengths")
    doc.close(True)
    if errors:
        raise SystemExit("\n".join(errors))
    print(f"the VBA module in LibreOffice Basic: {tried} round trips, reasons and ranges as they "
          "should be")


if __name__ == "__main__":
    main(*sys.argv[1:])
