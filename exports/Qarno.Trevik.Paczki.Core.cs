// Qarno.Trevik.Paczki.Core for a .NET host: the library's four exported functions and the operator
// point list, over Qarno.Trevik.Paczki.Core.dll and nothing else.
//
// Add this file to the host's project as it is (C# 5: it compiles with the compiler of .NET
// Framework 4.x and with today's .NET). The DLL is 32-bit: the host's process must be too (platform
// target x86, or AnyCPU with "Prefer 32-bit"); in a 64-bit process the first call fails with
// BadImageFormatException. Put the DLL beside the host's program.
//
// Texts cross the boundary in the system's ANSI code page (Windows-1250 on a Polish Windows), which
// the marshaller converts both ways (CharSet.Ansi). Every result the DLL allocates is the
// marshaller's to free, and it frees it (CoTaskMemFree) once it has made the string; nothing here
// is freed by hand. A failure of the library is an Exception whose Message is the library's
// message and nothing else.
//
//   var lista = new ListaPunktOperatora(connectionString, Enumeratory.OperatorzyPrzesylek.RUCH);
//   listBox.ItemsSource = lista;   // WPF: every change of the list reaches the screen
//   lista.PobierzListePuntkow(Enumeratory.OperatorzyPrzesylek.APACZKA);   // appended, each told
using System;
using System.Collections.ObjectModel;
using System.Runtime.ExceptionServices;
using System.Runtime.InteropServices;

namespace Qarno.Trevik.Paczki.Core
{
    /// <summary>The four exported functions of Qarno.Trevik.Paczki.Core.dll. Each returns "" when
    /// there is nothing to report, otherwise a message for the user; none throws for the library's
    /// own failures.</summary>
    public static class ExportedFunc
    {
        // The file's own name: a dotted name without ".dll" is not the DLL's for every loader.
        internal const string Biblioteka = "Qarno.Trevik.Paczki.Core.dll";

        /// <summary>Ordinal 1: refreshes the database's table of pickup points; the number of points
        /// synchronised, followed directly by the error text of the last carrier's apaczka import
        /// when that import failed.</summary>
        [DllImport(Biblioteka, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Ansi,
                   ExactSpelling = true)]
        [return: MarshalAs(UnmanagedType.LPStr)]
        public static extern string PaczkiPobierzPunktyOdbioru(string connectionString, string idFirmy);

        /// <summary>Ordinal 2: downloads the labels of the user's selected parcels.</summary>
        [DllImport(Biblioteka, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Ansi,
                   ExactSpelling = true)]
        [return: MarshalAs(UnmanagedType.LPStr)]
        public static extern string PaczkiPobierzEtykiete(string connectionString, string idFirmy,
                                                          string idUzytkownika, string idObiektu,
                                                          string prgKod, string kodUzycia);

        /// <summary>Ordinal 3: downloads the pickup protocol into the user's label folder.</summary>
        [DllImport(Biblioteka, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Ansi,
                   ExactSpelling = true)]
        [return: MarshalAs(UnmanagedType.LPStr)]
        public static extern string PaczkiPobierzProtokolOdbioru(string connectionString, string idFirmy,
                                                                 string idUzytkownika, string idObiektu,
                                                                 string prgKod, string kodUzycia);

        /// <summary>Ordinal 4: downloads the labels of the user's selected parcels and prints
        /// them.</summary>
        [DllImport(Biblioteka, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Ansi,
                   ExactSpelling = true)]
        [return: MarshalAs(UnmanagedType.LPStr)]
        public static extern string PaczkiPobierzEtykieteIDrukuj(string connectionString, string idFirmy,
                                                                 string idUzytkownika, string idObiektu,
                                                                 string prgKod, string kodUzycia);
    }

    /// <summary>The enumerations of the operator point list.</summary>
    public class Enumeratory
    {
        /// <summary>The operators whose points a list holds; the list sends the member's name to
        /// the database.</summary>
        public enum OperatorzyPrzesylek
        {
            PACZKOMATY = 0,
            APACZKA = 1,
            RUCH = 2,
        }
    }

    /// <summary>One pickup point: a plain record, its sixteen properties in the column order of the
    /// points table.</summary>
    public class PunktOperatora
    {
        public PunktOperatora(int idPunktu)
        {
            IdPunktu = idPunktu;
        }

        public PunktOperatora(int idPunktu, string kod, string typ, string kodPocztowy, string wojewodztwo,
                              string ulica, string nrBudynku, string miejscowosc, string dostepnePobranie,
                              string status, string opisLokalizacji1, string opisLokalizacji2,
                              string godzinyOtwarcia, string platnoscOpis, int typyPlatnosci,
                              string kodOperatora)
        {
            IdPunktu = idPunktu;
            Kod = kod;
            Typ = typ;
            KodPocztowy = kodPocztowy;
            Wojewodztwo = wojewodztwo;
            Ulica = ulica;
            NrBudynku = nrBudynku;
            Miejscowosc = miejscowosc;
            DostepnePobranie = dostepnePobranie;
            Status = status;
            OpisLokalizacji1 = opisLokalizacji1;
            OpisLokalizacji2 = opisLokalizacji2;
            GodzinyOtwarcia = godzinyOtwarcia;
            PlatnoscOpis = platnoscOpis;
            TypyPlatnosci = typyPlatnosci;
            KodOperatora = kodOperatora;
        }

        public int IdPunktu { get; set; }
        public string Kod { get; set; }
        public string Typ { get; set; }
        public string KodPocztowy { get; set; }
        public string Wojewodztwo { get; set; }
        public string Ulica { get; set; }
        public string NrBudynku { get; set; }
        public string Miejscowosc { get; set; }
        public string DostepnePobranie { get; set; }
        public string Status { get; set; }
        public string OpisLokalizacji1 { get; set; }
        public string OpisLokalizacji2 { get; set; }
        public string GodzinyOtwarcia { get; set; }
        public string PlatnoscOpis { get; set; }
        public int TypyPlatnosci { get; set; }
        public string KodOperatora { get; set; }

        /// <summary>Shows a plain system message box "test" and returns when it is closed.</summary>
        public void TestMsg()
        {
            PunktyOperatoraC.Sprawdz(PunktyOperatoraC.PaczkiPunktOperatoraTestMsg());
        }
    }

    /// <summary>The pickup points of one operator, read from the host's database when the list is
    /// made, for binding the host's screens to. PobierzListePuntkow appends further points; the
    /// host may change the list as any ObservableCollection. Every change is made in the library's
    /// list and told through CollectionChanged (one event per point added). The list belongs to
    /// the thread that made it (the screen's): a call from another thread fails with the library's
    /// message and changes nothing. Dispose frees the library's list at once; otherwise it goes
    /// with the object.</summary>
    public class ListaPunktOperatora : ObservableCollection<PunktOperatora>, IDisposable
    {
        private const int Dodanie = 0, Usuniecie = 1, Zastapienie = 2, Przeniesienie = 3, Reset = 4;

        // What the list was made for, kept as the host's design keeps them (its host context, of which
        // the connection string was all it read) and read by nothing here: the library's list holds
        // what it needs, and a read takes its own operator.
#pragma warning disable 414
        private readonly string connectionString;
        private readonly Enumeratory.OperatorzyPrzesylek KodOperatora;
#pragma warning restore 414
        private readonly UchwytListy lista;
        // The library calls it at every change: held as long as the list, since a delegate that the
        // garbage collector has taken must never be called.
        private readonly PunktyOperatoraC.ZmianaListy zmiana;
        // The host's own object for the insertion or replacement in progress, which the list then
        // holds (not a copy read back).
        private PunktOperatora przekazany;
        // Calls in progress that tell changes, and the first exception a CollectionChanged handler
        // threw meanwhile: it must not unwind through the library, so it waits for the outermost
        // call to return.
        private int zmiany;
        private Exception bladObslugi;

        /// <summary>Makes the list and reads the operator's points (connectionString as the four
        /// exports take it). A failed read is a failed construction: an Exception with the
        /// library's message.</summary>
        public ListaPunktOperatora(string connectionString, Enumeratory.OperatorzyPrzesylek kodOperatora)
        {
            this.connectionString = connectionString;
            KodOperatora = kodOperatora;
            IntPtr uchwyt = IntPtr.Zero;
            PunktyOperatoraC.Sprawdz(
                PunktyOperatoraC.PaczkiListaPunktowUtworz(connectionString, (int)kodOperatora, ref uchwyt));
            lista = new UchwytListy(uchwyt);
            try
            {
                // The points the library read as it made its list: nobody listens yet.
                uint ilosc;
                PunktyOperatoraC.Sprawdz(PunktyOperatoraC.PaczkiListaPunktowIlosc(lista, out ilosc));
                for (uint i = 0; i < ilosc; ++i) Items.Add(Odczytaj(i));
                zmiana = NaZmiane;
                uint subskrypcja;
                PunktyOperatoraC.Sprawdz(
                    PunktyOperatoraC.PaczkiListaPunktowSubskrybuj(lista, zmiana, IntPtr.Zero, out subskrypcja));
            }
            catch
            {
                lista.Dispose();
                throw;
            }
        }

        /// <summary>Reads the points of kodOperatora (not necessarily the list's own operator) and
        /// appends them, each told as one addition at the end. A failure ends the read with an
        /// Exception carrying the library's message; the points appended before it stay.</summary>
        public void PobierzListePuntkow(Enumeratory.OperatorzyPrzesylek kodOperatora)
        {
            CheckReentrancy();
            Zmien(delegate { return PunktyOperatoraC.PaczkiListaPunktowPobierz(lista, (int)kodOperatora); });
        }

        /// <summary>Frees the library's list; the points stay in this collection, which can no
        /// longer be changed.</summary>
        public void Dispose()
        {
            lista.Dispose();
        }

        protected override void InsertItem(int index, PunktOperatora item)
        {
            CheckReentrancy();
            PunktyOperatoraC.PunktWejscie punkt = Wejscie(item);
            Zmien(delegate { return PunktyOperatoraC.PaczkiListaPunktowWstaw(lista, (uint)index, ref punkt); }, item);
        }

        protected override void RemoveItem(int index)
        {
            CheckReentrancy();
            Zmien(delegate { return PunktyOperatoraC.PaczkiListaPunktowUsun(lista, (uint)index); });
        }

        protected override void SetItem(int index, PunktOperatora item)
        {
            CheckReentrancy();
            PunktyOperatoraC.PunktWejscie punkt = Wejscie(item);
            Zmien(delegate { return PunktyOperatoraC.PaczkiListaPunktowZastap(lista, (uint)index, ref punkt); }, item);
        }

        protected override void MoveItem(int oldIndex, int newIndex)
        {
            CheckReentrancy();
            if (oldIndex < 0 || oldIndex >= Count) throw new ArgumentOutOfRangeException("oldIndex");
            if (newIndex < 0 || newIndex >= Count) throw new ArgumentOutOfRangeException("newIndex");
            Zmien(delegate
            {
                return PunktyOperatoraC.PaczkiListaPunktowPrzenies(lista, (uint)oldIndex, (uint)newIndex);
            });
        }

        protected override void ClearItems()
        {
            CheckReentrancy();
            Zmien(delegate { return PunktyOperatoraC.PaczkiListaPunktowWyczysc(lista); });
        }

        private delegate string Wywolanie();

        private void Zmien(Wywolanie wywolanie)
        {
            Zmien(wywolanie, null);
        }

        // One call of the library that changes its list; the library tells each change back through
        // NaZmiane, which makes it in this collection and raises its events.
        private void Zmien(Wywolanie wywolanie, PunktOperatora punkt)
        {
            PunktOperatora poprzedni = przekazany;
            przekazany = punkt;
            ++zmiany;
            string wynik;
            try
            {
                wynik = wywolanie();
            }
            finally
            {
                --zmiany;
                przekazany = poprzedni;
            }
            // Alive to here: the library was calling its delegate until now.
            GC.KeepAlive(this);
            if (zmiany == 0 && bladObslugi != null)
            {
                Exception blad = bladObslugi;
                bladObslugi = null;
                ExceptionDispatchInfo.Capture(blad).Throw();
            }
            PunktyOperatoraC.Sprawdz(wynik);
        }

        private void NaZmiane(IntPtr kontekst, int rodzaj, uint nowyIndeks, uint staryIndeks)
        {
            try
            {
                PunktOperatora punkt = przekazany;
                przekazany = null;
                switch (rodzaj)
                {
                    case Dodanie:
                        base.InsertItem((int)nowyIndeks, punkt ?? Odczytaj(nowyIndeks));
                        break;
                    case Usuniecie:
                        base.RemoveItem((int)staryIndeks);
                        break;
                    case Zastapienie:
                        base.SetItem((int)nowyIndeks, punkt ?? Odczytaj(nowyIndeks));
                        break;
                    case Przeniesienie:
                        base.MoveItem((int)staryIndeks, (int)nowyIndeks);
                        break;
                    case Reset:
                        base.ClearItems();
                        break;
                }
            }
            catch (Exception e)
            {
                if (bladObslugi == null) bladObslugi = e;
            }
        }

        private PunktOperatora Odczytaj(uint indeks)
        {
            PunktyOperatoraC.PunktWyjscie p;
            PunktyOperatoraC.Sprawdz(PunktyOperatoraC.PaczkiListaPunktowPunkt(lista, indeks, out p));
            return new PunktOperatora(p.IdPunktu, Tekst(p.Kod), Tekst(p.Typ), Tekst(p.KodPocztowy),
                                      Tekst(p.Wojewodztwo), Tekst(p.Ulica), Tekst(p.NrBudynku),
                                      Tekst(p.Miejscowosc), Tekst(p.DostepnePobranie), Tekst(p.Status),
                                      Tekst(p.OpisLokalizacji1), Tekst(p.OpisLokalizacji2),
                                      Tekst(p.GodzinyOtwarcia), Tekst(p.PlatnoscOpis), p.TypyPlatnosci,
                                      Tekst(p.KodOperatora));
        }

        // The list's own text: copied, never freed here.
        private static string Tekst(IntPtr tekst)
        {
            return Marshal.PtrToStringAnsi(tekst);
        }

        private static PunktyOperatoraC.PunktWejscie Wejscie(PunktOperatora p)
        {
            if (p == null) throw new ArgumentNullException("item");
            PunktyOperatoraC.PunktWejscie w;
            w.IdPunktu = p.IdPunktu;
            w.Kod = p.Kod;
            w.Typ = p.Typ;
            w.KodPocztowy = p.KodPocztowy;
            w.Wojewodztwo = p.Wojewodztwo;
            w.Ulica = p.Ulica;
            w.NrBudynku = p.NrBudynku;
            w.Miejscowosc = p.Miejscowosc;
            w.DostepnePobranie = p.DostepnePobranie;
            w.Status = p.Status;
            w.OpisLokalizacji1 = p.OpisLokalizacji1;
            w.OpisLokalizacji2 = p.OpisLokalizacji2;
            w.GodzinyOtwarcia = p.GodzinyOtwarcia;
            w.PlatnoscOpis = p.PlatnoscOpis;
            w.TypyPlatnosci = p.TypyPlatnosci;
            w.KodOperatora = p.KodOperatora;
            return w;
        }
    }

    // The library's list, freed when its holder is disposed or collected: its free is the one
    // function of the list that any thread may call, the finalizer's among them.
    internal sealed class UchwytListy : SafeHandle
    {
        internal UchwytListy(IntPtr lista) : base(IntPtr.Zero, true)
        {
            SetHandle(lista);
        }

        public override bool IsInvalid
        {
            get { return handle == IntPtr.Zero; }
        }

        protected override bool ReleaseHandle()
        {
            PunktyOperatoraC.PaczkiListaPunktowZwolnij(handle);
            return true;
        }
    }

    // The operator point list's C interface (PunktyOperatora.h).
    internal static class PunktyOperatoraC
    {
        internal static void Sprawdz(string wynik)
        {
            if (!string.IsNullOrEmpty(wynik)) throw new Exception(wynik);
        }

        [UnmanagedFunctionPointer(CallingConvention.StdCall)]
        internal delegate void ZmianaListy(IntPtr kontekst, int rodzaj, uint nowyIndeks, uint staryIndeks);

        // A point as the list gives it: its texts are the list's, read and never freed here.
        [StructLayout(LayoutKind.Sequential)]
        internal struct PunktWyjscie
        {
            public int IdPunktu;
            public IntPtr Kod, Typ, KodPocztowy, Wojewodztwo, Ulica, NrBudynku, Miejscowosc, DostepnePobranie,
                Status, OpisLokalizacji1, OpisLokalizacji2, GodzinyOtwarcia, PlatnoscOpis;
            public int TypyPlatnosci;
            public IntPtr KodOperatora;
        }

        // A point as the host hands it in: the marshaller makes the ANSI copies and frees them after
        // the call (the library copies them at once). A null text is "".
        [StructLayout(LayoutKind.Sequential, CharSet = CharSet.Ansi)]
        internal struct PunktWejscie
        {
            public int IdPunktu;
            public string Kod, Typ, KodPocztowy, Wojewodztwo, Ulica, NrBudynku, Miejscowosc, DostepnePobranie,
                Status, OpisLokalizacji1, OpisLokalizacji2, GodzinyOtwarcia, PlatnoscOpis;
            public int TypyPlatnosci;
            public string KodOperatora;
        }

        [DllImport(ExportedFunc.Biblioteka, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Ansi,
                   ExactSpelling = true)]
        [return: MarshalAs(UnmanagedType.LPStr)]
        internal static extern string PaczkiListaPunktowUtworz(string connectionString, int kodOperatora,
                                                               ref IntPtr lista);

        [DllImport(ExportedFunc.Biblioteka, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
        [return: MarshalAs(UnmanagedType.LPStr)]
        internal static extern string PaczkiListaPunktowPobierz(UchwytListy lista, int kodOperatora);

        [DllImport(ExportedFunc.Biblioteka, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
        [return: MarshalAs(UnmanagedType.LPStr)]
        internal static extern string PaczkiListaPunktowIlosc(UchwytListy lista, out uint ilosc);

        [DllImport(ExportedFunc.Biblioteka, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
        [return: MarshalAs(UnmanagedType.LPStr)]
        internal static extern string PaczkiListaPunktowPunkt(UchwytListy lista, uint indeks, out PunktWyjscie punkt);

        [DllImport(ExportedFunc.Biblioteka, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
        [return: MarshalAs(UnmanagedType.LPStr)]
        internal static extern string PaczkiListaPunktowSubskrybuj(UchwytListy lista, ZmianaListy zmiana,
                                                                   IntPtr kontekst, out uint subskrypcja);

        [DllImport(ExportedFunc.Biblioteka, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
        [return: MarshalAs(UnmanagedType.LPStr)]
        internal static extern string PaczkiListaPunktowWstaw(UchwytListy lista, uint indeks,
                                                              [In] ref PunktWejscie punkt);

        [DllImport(ExportedFunc.Biblioteka, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
        [return: MarshalAs(UnmanagedType.LPStr)]
        internal static extern string PaczkiListaPunktowUsun(UchwytListy lista, uint indeks);

        [DllImport(ExportedFunc.Biblioteka, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
        [return: MarshalAs(UnmanagedType.LPStr)]
        internal static extern string PaczkiListaPunktowZastap(UchwytListy lista, uint indeks,
                                                               [In] ref PunktWejscie punkt);

        [DllImport(ExportedFunc.Biblioteka, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
        [return: MarshalAs(UnmanagedType.LPStr)]
        internal static extern string PaczkiListaPunktowPrzenies(UchwytListy lista, uint staryIndeks,
                                                                 uint nowyIndeks);

        [DllImport(ExportedFunc.Biblioteka, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
        [return: MarshalAs(UnmanagedType.LPStr)]
        internal static extern string PaczkiListaPunktowWyczysc(UchwytListy lista);

        [DllImport(ExportedFunc.Biblioteka, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
        internal static extern void PaczkiListaPunktowZwolnij(IntPtr lista);

        [DllImport(ExportedFunc.Biblioteka, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
        [return: MarshalAs(UnmanagedType.LPStr)]
        internal static extern string PaczkiPunktOperatoraTestMsg();
    }
}
