// zelquant from C# through P/Invoke (Mono or .NET).
//
//   mcs -out:PriceHost.exe PriceHost.cs && mono PriceHost.exe
//
// "zelquant" is zelquant.dll on Windows; on Linux, PriceHost.exe.config maps it
// to libzelquant.so.1, found the way the system's loader finds libraries
// (LD_LIBRARY_PATH for a library outside the standard directories).
// CallingConvention.Winapi is __stdcall in 32-bit Windows and the platform's
// C convention everywhere else: what the library uses on each.
using System;
using System.Globalization;
using System.Runtime.InteropServices;

public static class Zelquant
{
    const string Lib = "zelquant";

    [DllImport(Lib, CallingConvention = CallingConvention.Winapi, ExactSpelling = true)]
    public static extern double pdfN(double x);

    [DllImport(Lib, CallingConvention = CallingConvention.Winapi, ExactSpelling = true)]
    public static extern double cdfN_simple(double x);

    [DllImport(Lib, CallingConvention = CallingConvention.Winapi, ExactSpelling = true)]
    public static extern double bsc(double S, double K, double T, double r, double sigma);

    [DllImport(Lib, CallingConvention = CallingConvention.Winapi, ExactSpelling = true)]
    public static extern double bsc_testsum(double S, double K, double T, double r, double sigma,
                                            int n);
}

public static class PriceHost
{
    static string Num(double v)
    {
        return v.ToString("R", CultureInfo.InvariantCulture);
    }

    static void Show(string name, double value, params double[] args)
    {
        Console.WriteLine("{0}({1}) = {2}", name, string.Join(", ", Array.ConvertAll(args, Num)),
                          Num(value));
    }

    const string Usage =
        "usage: mono PriceHost.exe (no arguments)\n" +
        "  The library is found by name: libzelquant.so.1 on Linux (PriceHost.exe.config),\n" +
        "  zelquant.dll on Windows.\n";

    public static int Main(string[] args)
    {
        if (args.Length == 1 && (args[0] == "-h" || args[0] == "--help"))
        {
            Console.Write(Usage);
            return 0;
        }
        if (args.Length != 0)
        {
            Console.Error.Write("PriceHost: no arguments are taken, not '" + args[0] + "'\n" +
                                Usage);
            return 2;
        }
        try
        {
            PriceAll();
        }
        catch (Exception e) when (e is DllNotFoundException || e is EntryPointNotFoundException)
        {
            bool windows = Environment.OSVersion.Platform == PlatformID.Win32NT;
            Console.Error.WriteLine("PriceHost: cannot load the zelquant library: " + e.Message);
            Console.Error.WriteLine(windows
                ? "To point this program at the library, put zelquant.dll (of this process's " +
                  "bitness) next to PriceHost.exe or in a folder of PATH."
                : "To point this program at the library, set LD_LIBRARY_PATH to the folder of " +
                  "libzelquant.so.1 (in a build tree: build/<preset>/lib), or install it where " +
                  "the system's loader looks (/usr/lib).");
            return 1;
        }
        return 0;
    }

    static void PriceAll()
    {
        Show("pdfN", Zelquant.pdfN(1), 1);
        foreach (double x in new[] { 1.96, -1.96 })
            Show("cdfN_simple", Zelquant.cdfN_simple(x), x);

        double[][] quotes = {
            new double[] { 100, 100, 1, 0.05, 0.2 }, new double[] { 100, 101, 1, 0.05, 0.2 },
            new double[] { 42, 40, 0.5, 0.1, 0.2 },  new double[] { 50, 40, 0.5, 0.03, 0.3 },
            new double[] { 100, 100, 1, 0, 0.2 },    new double[] { 10, 100, 1, 0.05, 0.2 },
        };
        foreach (double[] q in quotes)
            Show("bsc", Zelquant.bsc(q[0], q[1], q[2], q[3], q[4]), q);

        foreach (int n in new[] { -1, 0, 1, 4, 10 })
            Show("bsc_testsum", Zelquant.bsc_testsum(100, 100, 1, 0.05, 0.2, n),
                 100, 100, 1, 0.05, 0.2, n);
    }
}
