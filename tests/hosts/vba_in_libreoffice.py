#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Runs the VBA module's own code in LibreOffice Basic (VBA compatibility
mode, headless): the worksheet functions around the DLLs' calls, and the
range functions.

    vba_in_libreoffice.py examples/vba/zelquant.bas

LibreOffice is no Excel, so the module is adapted first, and what that
changes is not tested here (tests/hosts/check_vba.py reads the Declares,
and tests/ext/vba_declares_test.cpp calls the real DLLs as they declare
them, under Wine):
- the Declares of zelquant.dll and zelquant_ext.dll (and the #If blocks
  around them, which LibreOffice Basic lacks) give way to Basic stand-ins:
  bsc of the same formula with Basic's Exp and Log, bsp by parity, Greeks
  that are the price plus 0 to 4 (so that each field is told apart), an
  implied volatility by bisection on that bsc with the DLL's reason codes;
  loading the DLLs is skipped;
- CallArrays, which hands the DLL the first element of each column, prices
  its rows one by one with the stand-ins (Basic cannot walk a pointer);
- IsNotFinite's LSet between two user-defined types, which LibreOffice does
  not copy, becomes a comparison;
- the line that reads a Range's .Value2 goes: LibreOffice fails any function
  that reads a property of a Variant, run or not, and no Range is passed.
Checks: every worksheet function passes its arguments and returns its
field (each Greek of the call and of the put); the reasons' words; the range
functions element by element the per-call ones, numbers broadcast, a cell
without a number #VALUE! in its place, ranges of two shapes one error.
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

STAND_INS = '''
Private Function cdfN(ByVal x As Double) As Double
    Dim z As Double, k As Double, t As Double, q As Double
    z = Exp((x * x) * -0.5) * 0.3989422804014327
    k = 1 / (Abs(x) * 0.2316419 + 1)
    t = k * 1.330274429: t = t - 1.821255978: t = t * k: t = t + 1.781477937: t = t * k
    t = t - 0.356563782: t = t * k: t = t + 0.31938153: t = t * k
    q = 1 - z * t
    If x < 0 Then cdfN = 1 - q Else cdfN = q
End Function

Private Function bsc(ByVal S As Double, ByVal K As Double, ByVal T As Double, _
                     ByVal r As Double, ByVal sigma As Double) As Double
    Dim v As Double, g As Double, d1 As Double
    v = Sqr(T) * sigma: g = T * r
    d1 = (Log(S / K) + g) / v + v * 0.5
    bsc = cdfN(d1) * S - (cdfN(d1 - v) * Exp(-g)) * K
End Function

Private Function bsp(ByVal S As Double, ByVal K As Double, ByVal T As Double, _
                     ByVal r As Double, ByVal sigma As Double) As Double
    bsp = bsc(S, K, T, r, sigma) - S + K * Exp(-(T * r))
End Function

Private Sub bsc_greeks(ByVal S As Double, ByVal K As Double, ByVal T As Double, _
                       ByVal r As Double, ByVal sigma As Double, ByRef g As ZqGreeks)
    FromPrice bsc(S, K, T, r, sigma), g
End Sub

Private Sub bsp_greeks(ByVal S As Double, ByVal K As Double, ByVal T As Double, _
                       ByVal r As Double, ByVal sigma As Double, ByRef g As ZqGreeks)
    FromPrice bsp(S, K, T, r, sigma), g
End Sub

Private Sub FromPrice(ByVal p As Double, ByRef g As ZqGreeks)
    g.delta = p: g.gamma = p + 1: g.vega = p + 2: g.theta = p + 3: g.rho = p + 4
End Sub

Private Function implied_vol(ByVal price As Double, ByVal S As Double, ByVal K As Double, _
                             ByVal T As Double, ByVal r As Double, ByRef why As Long) As Double
    Dim lo As Double, hi As Double, mid As Double, i As Long
    why = 0
    If Not (S > 0 And K > 0 And T > 0) Then why = 2: Exit Function
    If price < S - K * Exp(-(T * r)) Or price < 0 Then why = 3: Exit Function
    If price >= S Then why = 4: Exit Function
    lo = 0: hi = 5
    For i = 1 To 80
        mid = 0.5 * (lo + hi)
        If bsc(S, K, T, r, mid) < price Then lo = mid Else hi = mid
    Next i
    implied_vol = 0.5 * (lo + hi)
End Function

' A range function over a 2 x 3 grid of strikes (rows k1 and k2), S 100, T 1,
' r 0.05, sigma 0.2: an array of two dimensions, as a worksheet range gives
' (UNO passes a Python tuple of tuples as an array of arrays).
Public Function OnGrid(ByVal name As String, ByVal k1 As Variant, ByVal k2 As Variant, _
                       ByVal isPut As Boolean) As Variant
    Dim g(1 To 2, 1 To 3) As Variant, j As Long
    For j = 1 To 3
        g(1, j) = k1(LBound(k1) + j - 1): g(2, j) = k2(LBound(k2) + j - 1)
    Next j
    Select Case name
        Case "ZQ_BSC_RANGE": OnGrid = ZQ_BSC_RANGE(100, g, 1, 0.05, 0.2)
        Case "ZQ_BSP_RANGE": OnGrid = ZQ_BSP_RANGE(100, g, 1, 0.05, 0.2)
        Case "ZQ_DELTA_RANGE": OnGrid = ZQ_DELTA_RANGE(100, g, 1, 0.05, 0.2, isPut)
        Case "ZQ_GAMMA_RANGE": OnGrid = ZQ_GAMMA_RANGE(100, g, 1, 0.05, 0.2, isPut)
        Case "ZQ_VEGA_RANGE": OnGrid = ZQ_VEGA_RANGE(100, g, 1, 0.05, 0.2, isPut)
        Case "ZQ_THETA_RANGE": OnGrid = ZQ_THETA_RANGE(100, g, 1, 0.05, 0.2, isPut)
        Case "ZQ_RHO_RANGE": OnGrid = ZQ_RHO_RANGE(100, g, 1, 0.05, 0.2, isPut)
        Case "ZQ_IMPLIED_VOL_RANGE"
            OnGrid = ZQ_IMPLIED_VOL_RANGE(ZQ_BSC_RANGE(100, g, 1, 0.05, 0.2), 100, g, 1, 0.05)
    End Select
End Function
'''

CALL_ARRAYS = '''Private Function CallArrays(ByVal fn As Long, ByVal isPut As Boolean, ByRef x() As Double, _
                            ByRef y() As Double, ByRef why() As Long, ByVal n As Long) As Long
    Dim e As Long, g As ZqGreeks, w As Long
    ' Basic stops on a division by zero where the DLL returns a number (the
    ' rows of cells without one hold zeros).
    On Error Resume Next
    For e = 1 To n
        If fn = FN_IMPLIED_VOL Then
            y(e, 0) = implied_vol(x(e, 0), x(e, 1), x(e, 2), x(e, 3), x(e, 4), w)
            why(e) = w
        ElseIf fn = FN_PRICE And isPut Then
            y(e, 0) = bsp(x(e, 0), x(e, 1), x(e, 2), x(e, 3), x(e, 4))
        ElseIf fn = FN_PRICE Then
            y(e, 0) = bsc(x(e, 0), x(e, 1), x(e, 2), x(e, 3), x(e, 4))
        Else
            If isPut Then
                bsp_greeks x(e, 0), x(e, 1), x(e, 2), x(e, 3), x(e, 4), g
            Else
                bsc_greeks x(e, 0), x(e, 1), x(e, 2), x(e, 3), x(e, 4), g
            End If
            y(e, 0) = g.delta: y(e, 1) = g.gamma: y(e, 2) = g.vega: y(e, 3) = g.theta: y(e, 4) = g.rho
        End If
    Next e
End Function'''


def without_declares(bas):
    """The module without its #If VBA7 blocks (nested #Ifs and all), and how
    many such blocks there were."""
    lines, out, depth, found = bas.split("\n"), [], 0, 0
    for line in lines:
        if depth == 0 and line.strip() == "#If VBA7 Then":
            depth, found = 1, found + 1
            continue
        if depth:
            if re.match(r"#If\b", line.strip()):
                depth += 1
            elif line.strip() == "#End If":
                depth -= 1
            continue
        out.append(line)
    return "\n".join(out), found


def adapted(path):
    bas = open(path, encoding="utf-8").read().replace("\r\n", "\n")
    bas = re.sub(r"^Attribute .*\n", "", bas, flags=re.M)
    bas, n = without_declares(bas)
    bas = bas.replace("Option Explicit", "Option VBASupport 1\nOption Explicit")
    bas = re.sub(r"Private Sub EnsureLoaded\(\)\n.*?End Sub", "Private Sub EnsureLoaded()\nEnd Sub",
                 bas, flags=re.S)
    bas = re.sub(r"(Private Function IsNotFinite\(ByVal x As Double\) As Boolean\n).*?End Function",
                 r"\1    IsNotFinite = Not (Abs(x) <= 1.7976931348623157E+308)\nEnd Function",
                 bas, flags=re.S)
    bas = bas.replace('If TypeName(a) = "Range" Then a = a.Value2', "")
    bas, m = re.subn(r"Private Function CallArrays\(.*?End Function", lambda _: CALL_ARRAYS, bas,
                     flags=re.S)
    if n != 2 or m != 1 or "bsc(S, K, T, r, sigma)" not in bas:
        raise SystemExit(f"{path}: not the module this test adapts")
    return bas + STAND_INS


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
    option = (100.0, 110.0, 0.5, 0.03, 0.25)
    call_price, put_price = call("ZQ_BSC", *option), call("ZQ_BSP", *option)
    if abs(call_price - put_price - (100.0 - 110.0 * math.exp(-0.015))) > 1e-12:
        errors.append(f"ZQ_BSP{option} = {put_price}: not the put of ZQ_BSC's {call_price}")
    greeks = ("ZQ_DELTA", "ZQ_GAMMA", "ZQ_VEGA", "ZQ_THETA", "ZQ_RHO")
    for is_put, base in ((False, call_price), (True, put_price)):
        for field, name in enumerate(greeks):
            got = call(name, *option, is_put)
            if got != base + field:
                errors.append(f"{name}{option + (is_put,)} = {got}, the stand-in gives {base + field}")
    if call("ZQ_DELTA", *option) != call_price:
        errors.append("ZQ_DELTA without the put flag is not the call's")
    for args, reason in (((150.0, 100.0, 100.0, 1.0, 0.05), "at or above S"),
                         ((1.0, 120.0, 100.0, 1.0, 0.05), "below the intrinsic value"),
                         ((1.0, 0.0, 100.0, 1.0, 0.05), "not positive"),
                         ((10.450575619322287, 100.0, 100.0, 1.0, 0.05), "found")):
        said = call("ZQ_IMPLIED_VOL_REASON", *args)
        if reason not in said:
            errors.append(f"ZQ_IMPLIED_VOL_REASON{args}: {said!r}, not {reason!r}")
    if call("ZQ_IMPLIED_VOL", 150.0, 100.0, 100.0, 1.0, 0.05) is not None:
        errors.append("ZQ_IMPLIED_VOL gives a number where there is no volatility")

    strikes = ((90.0, 100.0, 110.0), (95.0, 105.0, 120.0))
    per_cell = lambda name, *tail: tuple(tuple(call(name, 100.0, k, 1.0, 0.05, 0.2, *tail)
                                               for k in row) for row in strikes)
    for name in ("ZQ_BSC", "ZQ_BSP"):
        got = call("OnGrid", name + "_RANGE", *strikes, False)
        if got != per_cell(name):
            errors.append(f"{name}_RANGE over a 2 x 3 range: {got}, per cell {per_cell(name)}")
    for name in greeks:
        for is_put in (False, True):
            got = call("OnGrid", name + "_RANGE", *strikes, is_put)
            if got != per_cell(name, is_put):
                errors.append(f"{name}_RANGE(put {is_put}): {got}, per cell {per_cell(name, is_put)}")
    row = call("ZQ_DELTA_RANGE", 100.0, strikes[0], 1.0, 0.05, 0.2, True)
    if row != per_cell("ZQ_DELTA", True)[:1]:
        errors.append(f"ZQ_DELTA_RANGE over a row of strikes: {row}")
    vols = call("OnGrid", "ZQ_IMPLIED_VOL_RANGE", *strikes, False)
    if not (isinstance(vols, tuple) and all(v is not None and abs(v - 0.2) < 1e-12
                                            for row in vols for v in row)):
        errors.append(f"ZQ_IMPLIED_VOL_RANGE of those prices: {vols}")
    mixed = call("ZQ_BSC_RANGE", 100.0, (90.0, "x", 110.0), 1.0, 0.05, 0.2)
    if not (isinstance(mixed, tuple) and mixed[0][0] == per_cell("ZQ_BSC")[0][0]
            and mixed[0][1] is None and mixed[0][2] == per_cell("ZQ_BSC")[0][2]):
        errors.append(f"ZQ_BSC_RANGE with a text cell: {mixed}")
    if call("ZQ_BSC_RANGE", (1.0, 2.0), strikes[0], 1.0, 0.05, 0.2) is not None:
        errors.append("ZQ_BSC_RANGE took arrays of two lengths")
    doc.close(True)
    if errors:
        raise SystemExit("\n".join(errors))
    print("the VBA module in LibreOffice Basic: worksheet functions, reasons and ranges as they "
          "should be")


if __name__ == "__main__":
    main(*sys.argv[1:])
