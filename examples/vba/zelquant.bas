Attribute VB_Name = "zelquant"
' SPDX-License-Identifier: MIT
' zelquant for spreadsheet macros (Excel VBA, Office 2007 and later, 32- and
' 64-bit): the four functions of zelquant.dll, and wrappers that work as
' worksheet functions:
'
'   =ZQ_BSC(S, K, T, r, sigma)              Black-Scholes price of a call
'   =ZQ_PDFN(x)                             standard normal density
'   =ZQ_CDFN(x)                             standard normal distribution
'   =ZQ_BSC_TESTSUM(S, K, T, r, sigma, n)   n prices at K and one at K + 1
'
' Import this file (File > Import File in the VBA editor), then put the DLLs
' in folders next to the workbook:
'
'   win32\zelquant.dll   from zelquant-<version>-win32.zip, for 32-bit Office
'   win64\zelquant.dll   from zelquant-<version>-win64.zip, for 64-bit Office
'
' Both files are named zelquant.dll, so every Declare names that. Before the
' first call the wrappers load the one for this Office by its full path;
' Windows then resolves "zelquant.dll" to the module already loaded. If that
' folder is missing, or the workbook has no folder on disk (opened from
' OneDrive or SharePoint), zelquant.dll is looked for as Windows looks for any
' DLL (the PATH among others). If a cell shows #VALUE!, =ZQ_STATUS() says
' where the module looked.
'
' The 32-bit DLL's functions are __stdcall, which is how 32-bit VBA calls a
' Declare; the 64-bit DLL uses the x64 convention, VBA's on 64-bit. A Double is
' a C double and a Long a 32-bit int, both passed ByVal.
Option Explicit

#If VBA7 Then
#If Win64 Then
' 64-bit Office: PtrSafe, pointer-sized handles are LongPtr (64 bits).
Private Declare PtrSafe Function pdfN Lib "zelquant.dll" (ByVal x As Double) As Double
Private Declare PtrSafe Function cdfN_simple Lib "zelquant.dll" (ByVal x As Double) As Double
Private Declare PtrSafe Function bsc Lib "zelquant.dll" (ByVal S As Double, ByVal K As Double, _
    ByVal T As Double, ByVal r As Double, ByVal sigma As Double) As Double
Private Declare PtrSafe Function bsc_testsum Lib "zelquant.dll" (ByVal S As Double, ByVal K As Double, _
    ByVal T As Double, ByVal r As Double, ByVal sigma As Double, ByVal n As Long) As Double
Private Declare PtrSafe Function LoadLibraryW Lib "kernel32" (ByVal lpLibFileName As LongPtr) As LongPtr
Private Const ZQ_DLL_FOLDER As String = "win64"
#Else
' 32-bit Office 2010 and later: PtrSafe is accepted, LongPtr is 32 bits.
Private Declare PtrSafe Function pdfN Lib "zelquant.dll" (ByVal x As Double) As Double
Private Declare PtrSafe Function cdfN_simple Lib "zelquant.dll" (ByVal x As Double) As Double
Private Declare PtrSafe Function bsc Lib "zelquant.dll" (ByVal S As Double, ByVal K As Double, _
    ByVal T As Double, ByVal r As Double, ByVal sigma As Double) As Double
Private Declare PtrSafe Function bsc_testsum Lib "zelquant.dll" (ByVal S As Double, ByVal K As Double, _
    ByVal T As Double, ByVal r As Double, ByVal sigma As Double, ByVal n As Long) As Double
Private Declare PtrSafe Function LoadLibraryW Lib "kernel32" (ByVal lpLibFileName As LongPtr) As LongPtr
Private Const ZQ_DLL_FOLDER As String = "win32"
#End If
#Else
' Office 2007 (VBA 6, always 32-bit).
Private Declare Function pdfN Lib "zelquant.dll" (ByVal x As Double) As Double
Private Declare Function cdfN_simple Lib "zelquant.dll" (ByVal x As Double) As Double
Private Declare Function bsc Lib "zelquant.dll" (ByVal S As Double, ByVal K As Double, _
    ByVal T As Double, ByVal r As Double, ByVal sigma As Double) As Double
Private Declare Function bsc_testsum Lib "zelquant.dll" (ByVal S As Double, ByVal K As Double, _
    ByVal T As Double, ByVal r As Double, ByVal sigma As Double, ByVal n As Long) As Double
Private Declare Function LoadLibraryW Lib "kernel32" (ByVal lpLibFileName As Long) As Long
Private Const ZQ_DLL_FOLDER As String = "win32"
#End If

Private zqLoaded As Boolean
Private zqStatus As String

' Loads zelquant.dll once, before the first call: from <workbook folder>\win32
' or \win64 if it is there, else by name as Windows looks for any DLL (the
' program's folder, the PATH, ...). Call it yourself to load from elsewhere:
' ZelquantLoad "C:\zq\win64". =ZQ_STATUS() tells where it looked.
Public Sub ZelquantLoad(Optional ByVal folder As String = "")
    Dim path As String
    Dim looked As String
    If Len(folder) = 0 Then
        folder = WorkbookFolder()
        If Len(folder) > 0 Then folder = folder & "\" & ZQ_DLL_FOLDER
    End If
    If Len(folder) > 0 Then
        If Right$(folder, 1) = "\" Then folder = Left$(folder, Len(folder) - 1)
        path = folder & "\zelquant.dll"
        If FileExists(path) Then
            If LoadLibraryW(StrPtr(path)) <> 0 Then
                zqStatus = "zelquant.dll loaded from " & path
                zqLoaded = True
                Exit Sub
            End If
            looked = path & " (present, but Windows cannot load it: a DLL of the other bitness?); "
        Else
            looked = path & " (not there); "
        End If
    Else
        looked = "no folder: the workbook is not in a folder on disk (Path """ & ThisWorkbook.Path & """); "
    End If
    If LoadLibraryW(StrPtr("zelquant.dll")) <> 0 Then
        zqStatus = "zelquant.dll loaded from the DLL search path (after " & looked & ")"
        zqLoaded = True
    Else
        ' Not marked loaded: the next call looks again.
        zqStatus = "zelquant.dll not found: looked in " & looked & _
                   "then by name in the program's folder, the system folders and the PATH"
    End If
End Sub

' Where the loader looked, and what it found.
Public Function ZQ_STATUS() As String
    EnsureLoaded
    ZQ_STATUS = zqStatus
End Function

' The workbook's folder on disk, or "" for a workbook that has none: a new
' workbook, or one opened from a web address (OneDrive, SharePoint), whose
' Path is a URL that Dir and GetAttr cannot take.
Private Function WorkbookFolder() As String
    Dim p As String
    p = ThisWorkbook.Path
    If InStr(p, "://") > 0 Then Exit Function
    WorkbookFolder = p
End Function

Private Function FileExists(ByVal path As String) As Boolean
    On Error GoTo NotThere
    FileExists = (GetAttr(path) And vbDirectory) = 0
NotThere:
End Function

Private Sub EnsureLoaded()
    If Not zqLoaded Then ZelquantLoad
End Sub

' The worksheet functions: a number, or #VALUE! if the DLL cannot be called.

Public Function ZQ_PDFN(ByVal x As Double) As Variant
    On Error GoTo Failed
    EnsureLoaded
    ZQ_PDFN = pdfN(x)
    Exit Function
Failed:
    ZQ_PDFN = CVErr(2015)
End Function

Public Function ZQ_CDFN(ByVal x As Double) As Variant
    On Error GoTo Failed
    EnsureLoaded
    ZQ_CDFN = cdfN_simple(x)
    Exit Function
Failed:
    ZQ_CDFN = CVErr(2015)
End Function

Public Function ZQ_BSC(ByVal S As Double, ByVal K As Double, ByVal T As Double, _
                       ByVal r As Double, ByVal sigma As Double) As Variant
    On Error GoTo Failed
    EnsureLoaded
    ZQ_BSC = bsc(S, K, T, r, sigma)
    Exit Function
Failed:
    ZQ_BSC = CVErr(2015)
End Function

Public Function ZQ_BSC_TESTSUM(ByVal S As Double, ByVal K As Double, ByVal T As Double, _
                               ByVal r As Double, ByVal sigma As Double, ByVal n As Long) As Variant
    On Error GoTo Failed
    EnsureLoaded
    ZQ_BSC_TESTSUM = bsc_testsum(S, K, T, r, sigma, n)
    Exit Function
Failed:
    ZQ_BSC_TESTSUM = CVErr(2015)
End Function
