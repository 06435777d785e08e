// A .NET host of the library as its integrators write one: the shipped exports/Qarno.Trevik.Paczki.Core.cs
// compiled as it is into this program, run by Mono against the native library (a dllmap names the
// .so for Qarno.Trevik.Paczki.Core.dll) and a TDS stand-in seeded with tests/mono/seed.sql
// (run.sh starts both).
//
// Mono marshals CharSet.Ansi texts as UTF-8 on Linux, where Windows' .NET uses the system's ANSI
// code page: run.sh therefore sets the native library's ANSI code page to UTF-8
// (PACZKI_ANSI_CODEPAGE=UTF-8), and the texts compared here are what the marshaller makes of the
// library's bytes, as a host on a Polish Windows gets them from code page 1250.
using System;
using System.Collections.Generic;
using System.Collections.Specialized;
using System.ComponentModel;
using System.Threading;
using Qarno.Trevik.Paczki.Core;

internal static class DotNetHost
{
    private static int bledy;
    private static string polaczenie;

    private static void Sprawdz(bool warunek, string co)
    {
        if (warunek) return;
        ++bledy;
        Console.Error.WriteLine("nie spełnione: " + co);
    }

    private static void Rowne(object jest, object oczekiwany, string co)
    {
        Sprawdz(Equals(jest, oczekiwany), co + ": \"" + jest + "\" zamiast \"" + oczekiwany + "\"");
    }

    // The message of the exception that `dzialanie` throws, which must be a plain Exception
    // carrying the library's message; null when it throws none.
    private static string Blad(Action dzialanie)
    {
        try
        {
            dzialanie();
        }
        catch (Exception e)
        {
            Rowne(e.GetType(), typeof(Exception), "the type of the exception of " + e.Message);
            return e.Message;
        }
        return null;
    }

    private static string Ids(IList<PunktOperatora> lista)
    {
        var ids = new List<string>();
        foreach (PunktOperatora p in lista) ids.Add(p.IdPunktu.ToString());
        return string.Join(" ", ids.ToArray());
    }

    private const string NieLiczba = "Nieprawidłowa wartość argumentu idFirmy: „x” nie jest liczbą całkowitą.";

    // Each export by its declaration, its result text as the marshaller gives it (and frees it).
    private static void EveryExportsResultAsTheMarshallerGivesIt()
    {
        Rowne(ExportedFunc.PaczkiPobierzPunktyOdbioru(null, "x"), NieLiczba, "ordinal 1, idFirmy x");
        Rowne(ExportedFunc.PaczkiPobierzEtykiete(null, "x", "1", "1", "0", "0"), NieLiczba, "ordinal 2, idFirmy x");
        Rowne(ExportedFunc.PaczkiPobierzProtokolOdbioru(null, "x", "1", "1", "0", "0"), NieLiczba,
              "ordinal 3, idFirmy x");
        Rowne(ExportedFunc.PaczkiPobierzEtykieteIDrukuj(null, "x", "1", "1", "0", "0"), NieLiczba,
              "ordinal 4, idFirmy x");

        // Against the database: the refresh's count (the one RUCH point; ShipX does not answer) with
        // the error text of PWR's import, whose points text is cut short.
        string odswiezenie = ExportedFunc.PaczkiPobierzPunktyOdbioru(polaczenie, "1");
        Sprawdz(odswiezenie.StartsWith("1Błąd składni JSON: "), "ordinal 1: " + odswiezenie);
        // User 2 has no parcels selected and no protocol: nothing to report, "" and never null.
        Rowne(ExportedFunc.PaczkiPobierzEtykiete(polaczenie, "1", "2", "1", "0", "0"), "", "ordinal 2");
        Rowne(ExportedFunc.PaczkiPobierzProtokolOdbioru(polaczenie, "1", "2", "1", "0", "0"), "", "ordinal 3");
        Rowne(ExportedFunc.PaczkiPobierzEtykieteIDrukuj(polaczenie, "1", "2", "1", "0", "0"), "", "ordinal 4");
        // A failure's message: the server's refusal, in its own words.
        string odmowa = ExportedFunc.PaczkiPobierzProtokolOdbioru(polaczenie.Replace("Test-haslo-1", "zle"), "1",
                                                                  "2", "1", "0", "0");
        Sprawdz(odmowa.Contains("Login failed"), "ordinal 3 with a wrong password: " + odmowa);
    }

    private static void TheListsRowsWithTheQueriesConstants()
    {
        var lista = new ListaPunktOperatora(polaczenie, Enumeratory.OperatorzyPrzesylek.RUCH);
        Rowne(Ids(lista), "101 102 103", "the RUCH list");
        PunktOperatora p = lista[0];
        Rowne(p.IdPunktu, 101, "IdPunktu");
        Rowne(p.Kod, "5250001009", "Kod");
        Rowne(p.Typ, "1", "Typ");
        Rowne(p.KodPocztowy, "00-950", "KodPocztowy");
        Rowne(p.Wojewodztwo, "mazowieckie", "Wojewodztwo");
        Rowne(p.Ulica, "Świętokrzyska 31/33", "Ulica");
        Rowne(p.NrBudynku, "2", "NrBudynku");
        Rowne(p.Miejscowosc, "Warszawa", "Miejscowosc");
        Rowne(p.DostepnePobranie, "1", "DostepnePobranie");
        Rowne(p.Status, "", "Status");
        Rowne(p.OpisLokalizacji1, "Przy kasie, obok poczty", "OpisLokalizacji1");
        Rowne(p.OpisLokalizacji2, "", "OpisLokalizacji2");
        Rowne(p.GodzinyOtwarcia, "", "GodzinyOtwarcia");
        Rowne(p.PlatnoscOpis, "", "PlatnoscOpis");
        Rowne(p.TypyPlatnosci, 2, "TypyPlatnosci");
        Rowne(p.KodOperatora, "RUCH", "KodOperatora");
        // Database NULLs are "".
        Rowne(lista[1].Kod, "", "a NULL NIP");
        Rowne(lista[1].Ulica, "", "a NULL street");
        Rowne(lista[2].Wojewodztwo + " " + lista[2].Miejscowosc, "łódzkie Łódź", "the third point");
        lista.Dispose();
    }

    // What a WPF ItemsControl (or any binding over INotifyCollectionChanged) does with the events:
    // its own copy of the rows, kept by the events alone, with the bound list read only for the item
    // an event names.
    private sealed class Wiazanie
    {
        public readonly List<PunktOperatora> Wiersze;
        public readonly List<string> Zdarzenia = new List<string>();
        private readonly ListaPunktOperatora lista;

        public Wiazanie(ListaPunktOperatora lista)
        {
            this.lista = lista;
            Wiersze = new List<PunktOperatora>(lista);
            lista.CollectionChanged += NaZmiane;
            ((INotifyPropertyChanged)lista).PropertyChanged += delegate(object s, PropertyChangedEventArgs e)
            {
                Zdarzenia.Add(e.PropertyName);
            };
        }

        private void NaZmiane(object nadawca, NotifyCollectionChangedEventArgs e)
        {
            Sprawdz(ReferenceEquals(nadawca, lista), "the sender is the list");
            switch (e.Action)
            {
                case NotifyCollectionChangedAction.Add:
                    // A single item at its index, already in the list when told.
                    Sprawdz(e.NewItems.Count == 1 && ReferenceEquals(lista[e.NewStartingIndex], e.NewItems[0]),
                            "an addition names the item at its index");
                    Wiersze.Insert(e.NewStartingIndex, (PunktOperatora)e.NewItems[0]);
                    Zdarzenia.Add("Add " + e.NewStartingIndex);
                    break;
                case NotifyCollectionChangedAction.Remove:
                    Sprawdz(ReferenceEquals(Wiersze[e.OldStartingIndex], e.OldItems[0]), "a removal names its item");
                    Wiersze.RemoveAt(e.OldStartingIndex);
                    Zdarzenia.Add("Remove " + e.OldStartingIndex);
                    break;
                case NotifyCollectionChangedAction.Replace:
                    Sprawdz(ReferenceEquals(Wiersze[e.OldStartingIndex], e.OldItems[0]), "a replacement names the old item");
                    Wiersze[e.NewStartingIndex] = (PunktOperatora)e.NewItems[0];
                    Zdarzenia.Add("Replace " + e.NewStartingIndex);
                    break;
                case NotifyCollectionChangedAction.Move:
                    Wiersze.RemoveAt(e.OldStartingIndex);
                    Wiersze.Insert(e.NewStartingIndex, (PunktOperatora)e.NewItems[0]);
                    Zdarzenia.Add("Move " + e.OldStartingIndex + " " + e.NewStartingIndex);
                    break;
                case NotifyCollectionChangedAction.Reset:
                    Wiersze.Clear();
                    Wiersze.AddRange(lista);
                    Zdarzenia.Add("Reset");
                    break;
            }
        }

        public string Tell()
        {
            string s = string.Join(", ", Zdarzenia.ToArray());
            Zdarzenia.Clear();
            return s;
        }

        public bool TakSamo()
        {
            if (Wiersze.Count != lista.Count) return false;
            for (int i = 0; i < Wiersze.Count; ++i)
                if (!ReferenceEquals(Wiersze[i], lista[i])) return false;
            return true;
        }
    }

    private static void ABindingSeesEveryChangeAsItsEvent()
    {
        var lista = new ListaPunktOperatora(polaczenie, Enumeratory.OperatorzyPrzesylek.RUCH);
        var wiazanie = new Wiazanie(lista);
        // A read appends: one event per point, each with the collection's property changes.
        lista.PobierzListePuntkow(Enumeratory.OperatorzyPrzesylek.PACZKOMATY);
        lista.PobierzListePuntkow(Enumeratory.OperatorzyPrzesylek.RUCH);
        Rowne(Ids(lista), "101 102 103 301 101 102 103", "after two reads");
        Rowne(wiazanie.Tell(),
              "Count, Item[], Add 3, Count, Item[], Add 4, Count, Item[], Add 5, Count, Item[], Add 6", "the reads' events");

        // The host's own changes, as to any ObservableCollection: each made in the library's list too.
        var nowy = new PunktOperatora(900);
        nowy.Ulica = "Żółta 1";
        lista.Insert(1, nowy);
        var zastepczy = new PunktOperatora(901, "K-901", "1", "00-001", "mazowieckie", "Wąska 2", "2", "Łomża", "1",
                                           "", "", "", "", "", 2, "RUCH");
        lista[0] = zastepczy;
        lista.Move(0, 3);
        lista.RemoveAt(2);
        Sprawdz(lista.Remove(nowy), "Remove(item)");
        Rowne(Ids(lista), "102 901 301 101 102 103", "after the host's changes");
        Rowne(wiazanie.Tell(),
              "Count, Item[], Add 1, Item[], Replace 0, Item[], Move 0 3, Count, Item[], Remove 2, Count, Item[], Remove 0",
              "the changes' events");
        Sprawdz(ReferenceEquals(lista[1], zastepczy), "the host's own object is in the list");
        // The library's list went the same way: the next read appends where this one ends.
        lista.PobierzListePuntkow(Enumeratory.OperatorzyPrzesylek.PACZKOMATY);
        Rowne(wiazanie.Tell(), "Count, Item[], Add 6", "a read after the changes");
        lista.Clear();
        Rowne(wiazanie.Tell(), "Count, Item[], Reset", "Clear");
        lista.PobierzListePuntkow(Enumeratory.OperatorzyPrzesylek.PACZKOMATY);
        Rowne(Ids(lista), "301", "a read after Clear");
        Sprawdz(wiazanie.TakSamo(), "the binding's rows are the list's");
        Rowne(wiazanie.Tell(), "Count, Item[], Add 0", "the read after Clear");

        // What .NET refuses, before the library is asked.
        try
        {
            lista.Move(0, 1);
            Sprawdz(false, "Move outside the list");
        }
        catch (ArgumentOutOfRangeException)
        {
        }
        Rowne(wiazanie.Tell(), "", "nothing told");
        lista.Dispose();
    }

    private static void FailuresAreExceptionsWithTheLibrarysMessage()
    {
        const string BrakId = "Kolumna ID_PACZKOMATU nie ma wartości (NULL).";
        var lista = new ListaPunktOperatora(polaczenie, Enumeratory.OperatorzyPrzesylek.PACZKOMATY);
        var wiazanie = new Wiazanie(lista);
        // APACZKA's second row has no id: the read ends there, the row before it stays and was told.
        Rowne(Blad(delegate { lista.PobierzListePuntkow(Enumeratory.OperatorzyPrzesylek.APACZKA); }), BrakId,
              "a NULL id");
        Rowne(Ids(lista), "301 201", "the rows before the failure");
        Rowne(wiazanie.Tell(), "Count, Item[], Add 1", "the row before the failure was told");

        // Failed constructions make no list.
        Rowne(Blad(delegate { new ListaPunktOperatora(polaczenie, Enumeratory.OperatorzyPrzesylek.APACZKA); }),
              BrakId, "a failed construction");
        string nieosiagalna = Blad(delegate
        {
            new ListaPunktOperatora("Data Source=127.0.0.1,1;Initial Catalog=Paczki;User ID=paczki;" +
                                    "Password=Tajne-haslo-7;Connect Timeout=5",
                                    Enumeratory.OperatorzyPrzesylek.RUCH);
        });
        Sprawdz(!string.IsNullOrEmpty(nieosiagalna) && !nieosiagalna.Contains("Tajne-haslo-7"),
                "an unreachable server: " + nieosiagalna);

        // A handler's exception does not stop the read: every point is read and told, then it comes
        // out of the call. A handler's own change of the list is refused by the library.
        int powiedziano = 0;
        NotifyCollectionChangedEventHandler rzucajacy = delegate { ++powiedziano; throw new InvalidOperationException("podgląd"); };
        lista.CollectionChanged += rzucajacy;
        try
        {
            lista.PobierzListePuntkow(Enumeratory.OperatorzyPrzesylek.RUCH);
            Sprawdz(false, "no exception from the handler");
        }
        catch (InvalidOperationException e)
        {
            Rowne(e.Message, "podgląd", "the handler's exception");
        }
        Rowne(powiedziano, 3, "told while throwing");
        Rowne(Ids(lista), "301 201 101 102 103", "the read went on");
        lista.CollectionChanged -= rzucajacy;
        Sprawdz(wiazanie.TakSamo(), "the binding's rows are the list's");
        lista.Dispose();

        // A lone handler may change its collection in .NET; the library refuses it, since the
        // change would reach its other subscribers out of order. The change told stands.
        var druga = new ListaPunktOperatora(polaczenie, Enumeratory.OperatorzyPrzesylek.PACZKOMATY);
        druga.CollectionChanged += delegate { druga.RemoveAt(0); };
        Rowne(Blad(delegate { druga.Add(new PunktOperatora(5)); }),
              "Listy punktów nie można zmieniać w trakcie powiadamiania o jej zmianie.", "a handler's change");
        Rowne(Ids(druga), "301 5", "the handler's change did not happen");
        druga.Dispose();
    }

    // The list belongs to the thread that made it: another thread gets the library's message and
    // changes nothing, here or in the library's list.
    private static void AnotherThreadGetsAMessage()
    {
        var lista = new ListaPunktOperatora(polaczenie, Enumeratory.OperatorzyPrzesylek.RUCH);
        var wiazanie = new Wiazanie(lista);
        const string InnyWatek = "Listy punktów można używać tylko w wątku, który ją utworzył.";
        var komunikaty = new List<string>();
        var watek = new Thread(delegate()
        {
            komunikaty.Add(Blad(delegate { lista.PobierzListePuntkow(Enumeratory.OperatorzyPrzesylek.RUCH); }));
            komunikaty.Add(Blad(delegate { lista.Add(new PunktOperatora(7)); }));
            komunikaty.Add(Blad(delegate { lista.Clear(); }));
        });
        watek.Start();
        watek.Join();
        Rowne(string.Join("|", komunikaty.ToArray()), InnyWatek + "|" + InnyWatek + "|" + InnyWatek, "another thread");
        Rowne(Ids(lista), "101 102 103", "nothing changed");
        Rowne(wiazanie.Tell(), "", "nothing told");
        lista.PobierzListePuntkow(Enumeratory.OperatorzyPrzesylek.PACZKOMATY);
        Rowne(Ids(lista), "101 102 103 301", "its own thread goes on");
        lista.Dispose();
    }

    private static int wywolaniaPoZebraniu;

    // Made in a method of its own, so that nothing but the list itself holds what it made.
    private static WeakReference ListaBezOdwolan(out ListaPunktOperatora lista)
    {
        lista = new ListaPunktOperatora(polaczenie, Enumeratory.OperatorzyPrzesylek.RUCH);
        lista.CollectionChanged += delegate
        {
            ++wywolaniaPoZebraniu;
            // The collector runs while the library is inside its call and about to call back.
            GC.Collect();
            GC.WaitForPendingFinalizers();
        };
        return new WeakReference(lista);
    }

    // The callback's delegate lives as long as the list: after collections forced before and during
    // a read, the library's every call back still arrives.
    private static void TheCallbackOutlivesGarbageCollections()
    {
        ListaPunktOperatora lista;
        WeakReference slaba = ListaBezOdwolan(out lista);
        for (int i = 0; i < 3; ++i)
        {
            GC.Collect();
            GC.WaitForPendingFinalizers();
        }
        lista.PobierzListePuntkow(Enumeratory.OperatorzyPrzesylek.RUCH);
        lista.PobierzListePuntkow(Enumeratory.OperatorzyPrzesylek.PACZKOMATY);
        Rowne(wywolaniaPoZebraniu, 4, "changes told after collections");
        Rowne(Ids(lista), "101 102 103 101 102 103 301", "the list after collections");
        // A list nobody holds goes, its library list freed by the finalizer's thread (Mono's
        // collector scans stacks conservatively, so whether it goes now is not checked).
        lista = null;
        GC.Collect();
        GC.WaitForPendingFinalizers();
        GC.KeepAlive(slaba);
    }

    private static void TheRestOfTheHostsDesign()
    {
        var e = new Enumeratory();
        Sprawdz(e != null, "Enumeratory has a public constructor");
        Rowne((int)Enumeratory.OperatorzyPrzesylek.PACZKOMATY, 0, "PACZKOMATY");
        Rowne((int)Enumeratory.OperatorzyPrzesylek.APACZKA, 1, "APACZKA");
        Rowne((int)Enumeratory.OperatorzyPrzesylek.RUCH, 2, "RUCH");
        Rowne(Enumeratory.OperatorzyPrzesylek.APACZKA.ToString(), "APACZKA", "the member's name");
        var p = new PunktOperatora(5);
        Sprawdz(p.IdPunktu == 5 && p.Kod == null && p.TypyPlatnosci == 0, "the one-value constructor");
        // The native library's console shows the box as a line; it returns at once.
        Rowne(Blad(p.TestMsg), null, "TestMsg");
        // A disposed list is the marshaller's to refuse.
        var lista = new ListaPunktOperatora(polaczenie, Enumeratory.OperatorzyPrzesylek.PACZKOMATY);
        lista.Dispose();
        lista.Dispose();
        try
        {
            lista.PobierzListePuntkow(Enumeratory.OperatorzyPrzesylek.RUCH);
            Sprawdz(false, "a read of a disposed list");
        }
        catch (ObjectDisposedException)
        {
        }
        Rowne(Ids(lista), "301", "a disposed list keeps its points");
    }

    private static int Main()
    {
        string port = Environment.GetEnvironmentVariable("PACZKI_TDS_PORT");
        if (string.IsNullOrEmpty(port))
        {
            Console.Error.WriteLine("PACZKI_TDS_PORT is not set: run through tests/mono/run.sh");
            return 2;
        }
        polaczenie = "Server=127.0.0.1," + port + ";Database=Paczki;User Id=paczki;Password=Test-haslo-1;";
        var przypadki = new KeyValuePair<string, Action>[] {
            new KeyValuePair<string, Action>("EveryExportsResultAsTheMarshallerGivesIt",
                                             EveryExportsResultAsTheMarshallerGivesIt),
            new KeyValuePair<string, Action>("TheListsRowsWithTheQueriesConstants", TheListsRowsWithTheQueriesConstants),
            new KeyValuePair<string, Action>("ABindingSeesEveryChangeAsItsEvent", ABindingSeesEveryChangeAsItsEvent),
            new KeyValuePair<string, Action>("FailuresAreExceptionsWithTheLibrarysMessage",
                                             FailuresAreExceptionsWithTheLibrarysMessage),
            new KeyValuePair<string, Action>("AnotherThreadGetsAMessage", AnotherThreadGetsAMessage),
            new KeyValuePair<string, Action>("TheCallbackOutlivesGarbageCollections",
                                             TheCallbackOutlivesGarbageCollections),
            new KeyValuePair<string, Action>("TheRestOfTheHostsDesign", TheRestOfTheHostsDesign),
        };
        foreach (var przypadek in przypadki)
        {
            int przed = bledy;
            try
            {
                przypadek.Value();
            }
            catch (Exception e)
            {
                ++bledy;
                Console.Error.WriteLine("unexpected exception: " + e);
            }
            Console.WriteLine((bledy == przed ? "[  OK  ] " : "[FAILED] ") + przypadek.Key);
        }
        Console.WriteLine(bledy + " failed checks");
        return bledy == 0 ? 0 : 1;
    }
}
